#pragma once
// Tick and label sequences of the two axes, as values for any canvas: the screen
// passes its margins and scales, the printed page its own geometry. Plain C++.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "measurement/calendar.h"
#include "measurement/decode.h"
#include "viewer/graph/core/view_state.h"

namespace rad::viewer::graph {

// --- activity axis ---------------------------------------------------------

struct ActivityTick {
  int64_t value = 0;  // visibleBase + v
  int64_t y = 0;      // y of the tick and the top of its label
};

enum class TickRounding { Nearest, Truncate };  // screen rounds, the printed page truncates

// One tick per activityStep above visibleBase while below visibleRange; none at the
// axis itself. Never more than kMaxActivityTicks (a state whose step does not fit
// its range cannot run away).
inline constexpr std::size_t kMaxActivityTicks = 1000;
std::vector<ActivityTick> activityTicks(const ViewState& v, int64_t axisY, float scale,
                                        TickRounding rounding = TickRounding::Nearest);

// --- time axis -------------------------------------------------------------

// The kinds' captions are worded by timeUnitCaption of viewer/graph/text.
// 1, 60, 3600, 86400, 2678400 (a month counts as 31 days) and 31556952 (a mean
// Gregorian year) for kinds 0 to 5.
int64_t secondsPerUnit(uint8_t kind);

// The calendar time at which the first visible measurement starts: its start record
// in the year the decoding gave that record (so 29 February keeps its leap year);
// a start record that is no valid date-time gives way to the last valid one
// before it, which is where the elapsed seconds stood.
measurement::CivilTime timeAxisStart(const measurement::DecodedSeries& s, int firstVisible);

struct TimeLabel {
  int64_t offset = 0;  // seconds after the start time
  int64_t x = 0;
  measurement::CivilTime time;
  std::string line1, line2;
};

// The labels of drawTimeAxis: the first one at the next multiple of timeStep of the
// unit strictly after the start, then every timeStep units, while x <= xLimit
// (the area width less the width of "00 00"). Empty without a positive scale;
// never more than kMaxTimeLabels.
inline constexpr std::size_t kMaxTimeLabels = 1000;
std::vector<TimeLabel> timeAxisLabels(const measurement::DecodedSeries& s, const ViewState& v, float scale,
                                      int64_t leftMargin, int64_t xLimit);

// The texts of one label for a unit kind.
void timeLabelText(uint8_t kind, const measurement::CivilTime& t, std::string& line1, std::string& line2);

}  // namespace rad::viewer::graph
