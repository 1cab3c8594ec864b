#pragma once
// The statistics of a period of the archive: an instrument's history as one range (its
// mean over the time measured, copies of disagreeing downloads left out as the
// history's averages leave them out), the share of the period the measurements cover,
// month by month, the time they leave uncovered and the time downloads disagree about.
// Plain C++: no Qt.
#include <cstdint>
#include <optional>
#include <vector>

#include "measurement/decode.h"
#include "viewer/reports/core/range_stats.h"

namespace rad::viewer::reports {

// A period covers the year, and its mean stands for the annual one, when it lasts a
// year at least and measurements cover at least this share of each of its months
// (of the part of a month inside the period): every season is then measured.
inline constexpr double kYearMonthCoverage = 0.5;
inline constexpr int64_t kYearSeconds = 365 * int64_t{86400};
// Shorter uncovered times (the pause between two downloads) lower the coverage but are
// not named one by one.
inline constexpr int64_t kNamedGapSeconds = 3600;

// Times are seconds since 2000-01-01 on the instrument's clock; spans from inclusive,
// to exclusive.
struct TimeSpan {
  int64_t from = 0, to = 0;
  bool operator==(const TimeSpan&) const = default;
};

struct MonthStats {
  int year = 0, month = 0;
  int64_t seconds = 0;   // of the month inside the period
  int64_t measured = 0;  // covered by measurements with activity
  double coverage = 0;   // measured / seconds
  bool meanKnown = false;
  double mean = 0;      // time-weighted over the month's part of each measurement
  double counts = 0;    // N: 128 for each measurement, shared by the months it spans
  double expanded = 0;  // U of the mean, as the period's: k·mean·√(uприб² + 1/N)
};

struct PeriodStats {
  RangeStats stats;  // the period as one range of its history: mean, U, ЭРОА, verdicts
  TimeSpan period;
  int64_t measured = 0;  // seconds of the period covered by measurements with activity
  double coverage = 0;
  std::vector<MonthStats> months;
  std::vector<TimeSpan> gaps;       // uncovered, each longer than kNamedGapSeconds
  std::vector<TimeSpan> conflicts;  // time downloads disagree about
  int conflicting = 0;              // measurements marked as in conflict
  int copies = 0;                   // copies beside the line, left out of the mean
  // Months covered less than kYearMonthCoverage: why a period of a year does not cover it.
  std::vector<std::size_t> thinMonths;  // into months
};

// `history` is a history's series (historySeries); `from` and `to` the period asked
// for, open ends taken from the first start and the last end of its measurements.
PeriodStats periodStatistics(const measurement::DecodedSeries& history, std::optional<int64_t> from,
                             std::optional<int64_t> to, const StatsSettings& settings = {});

}  // namespace rad::viewer::reports
