#include "viewer/graph/core/axes.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "files/printable_name.h"
#include "measurement/calendar.h"
#include "measurement/time_record.h"
#include "viewer/data/text/time_text.h"

namespace rad::viewer::graph {

// The first k is the distance from the base to the next multiple of the step: base 130 and step 50
// give 50 - 30 = 20, so the ticks are 150, 200 and so on. A base of 100 gives k = 50, which leaves
// the axis itself without a tick. A step of 0 has to be turned away first, as it would divide by
// zero.
std::vector<ActivityTick> activityTicks(const ViewState& v, int64_t axisY, float scale, TickRounding rounding) {
  std::vector<ActivityTick> ticks;
  if (v.activityStep <= 0) return ticks;
  // Pascal's mod keeps the sign of the dividend, as C++'s % does.
  for (int64_t k = v.activityStep - (v.visibleBase % v.activityStep);
       k < v.visibleRange && ticks.size() < kMaxActivityTicks; k += v.activityStep) {
    const double h = static_cast<double>(k) * static_cast<double>(scale);
    // The clamp keeps the truncated value within what int64_t can hold; converting a larger double
    // is undefined. The height is then subtracted, as y grows downwards.
    const int64_t dy = rounding == TickRounding::Nearest ? roundHalfEven(h)
                                                         : static_cast<int64_t>(std::trunc(std::clamp(h, -4e18, 4e18)));
    ticks.push_back({v.visibleBase + k, axisY - dy});
    if (k > std::numeric_limits<int64_t>::max() - v.activityStep) break;
  }
  return ticks;
}

// An unknown kind counts as seconds, with a factor of 1.
int64_t secondsPerUnit(uint8_t kind) {
  static constexpr int64_t kSeconds[] = {1, 60, 3600, 86400, 2678400, 31556952};
  return kind <= kUnitYears ? kSeconds[kind] : 1;
}

namespace {

// Month lengths of the label's own year; a month already past 12 is read in the next year.
int monthDays(int64_t year, int month) {
  if (month > 12) return monthDays(year + 1, month - 12);
  return measurement::daysInMonth(year, month);
}

void carry(measurement::CivilTime& t) {
  if (t.second > 59) {
    t.second -= 60;
    ++t.minute;
  }
  if (t.minute > 59) {
    t.minute -= 60;
    ++t.hour;
  }
  if (t.hour > 23) {
    t.hour -= 24;
    ++t.day;
  }
  if (const int dim = monthDays(t.year, t.month); t.day > dim) {
    t.day -= dim;
    ++t.month;
  }
  if (t.month > 12) {
    t.month -= 12;
    ++t.year;
  }
}

int64_t& unitField(measurement::CivilTime& t, uint8_t kind, int64_t& wide) {
  // All fields but the year are small; work on a 64-bit copy and store back.
  switch (kind) {
    case kUnitSeconds: wide = t.second; break;
    case kUnitMinutes: wide = t.minute; break;
    case kUnitHours: wide = t.hour; break;
    case kUnitDays: wide = t.day; break;
    case kUnitMonths: wide = t.month; break;
    default: return t.year;
  }
  return wide;
}

void storeField(measurement::CivilTime& t, uint8_t kind, int64_t value) {
  const int small = static_cast<int>(std::clamp<int64_t>(value, 0, 1'000'000));
  switch (kind) {
    case kUnitSeconds: t.second = small; break;
    case kUnitMinutes: t.minute = small; break;
    case kUnitHours: t.hour = small; break;
    case kUnitDays: t.day = small; break;
    case kUnitMonths: t.month = small; break;
    default: t.year = value; break;
  }
}

// Advances the unit's field by `step`, or to the next multiple of it above, then carries once.
void advance(measurement::CivilTime& t, uint8_t kind, int64_t step, bool toMultiple) {
  int64_t wide = 0;
  int64_t& f = unitField(t, kind, wide);
  f = toMultiple ? f + step - (f % step) : f + step;
  storeField(t, kind, f);
  // A step above the row's largest entries can need more than one carry.
  for (int guard = 0; guard < 4; ++guard) {
    const measurement::CivilTime before = t;
    carry(t);
    if (t == before) break;
  }
}

}  // namespace

measurement::CivilTime timeAxisStart(const measurement::DecodedSeries& s, int firstVisible) {
  int k = std::clamp(firstVisible - 1, 0, static_cast<int>(s.measCount));
  // Each record in the year the decoding gave it, not the year the series ends in:
  // a series over New Year labels its December days with their own year.
  for (; k >= 0; --k) {
    const measurement::TimeRecord& r = s.records[static_cast<std::size_t>(k)];
    const int64_t year = s.recordYear[static_cast<std::size_t>(k)];
    if (measurement::checkDateTime(static_cast<int>(year), r) == measurement::DateTimeCheck::Ok)
      return {year, r.month, r.day, r.hour, r.minute, r.second};
  }
  return {s.recordYear[0], 1, 1, 0, 0, 0};  // not reached for a decoded series: record 0 is valid
}

void timeLabelText(uint8_t kind, const measurement::CivilTime& t, std::string& line1, std::string& line2) {
  line2.clear();
  switch (kind) {
    case kUnitSeconds: line1 = measurement::decimal(t.minute) + ":" + files::zeroPadded(t.second, 2); break;
    case kUnitMinutes: line1 = measurement::decimal(t.hour) + ":" + files::zeroPadded(t.minute, 2); break;
    case kUnitHours:
      line1 = measurement::decimal(t.day) + " " + std::string(viewer::data::monthName(static_cast<unsigned>(t.month)));
      line2 = files::zeroPadded(t.hour, 2) + ":00";
      break;
    case kUnitDays:
      line1 = measurement::decimal(t.day) + " " + std::string(viewer::data::monthName(static_cast<unsigned>(t.month)));
      break;
    case kUnitMonths: line1 = std::string(viewer::data::monthName(static_cast<unsigned>(t.month))); break;
    default: line1 = measurement::decimal(t.year); break;
  }
}

std::vector<TimeLabel> timeAxisLabels(const measurement::DecodedSeries& s, const ViewState& v, float scale,
                                      int64_t leftMargin, int64_t xLimit) {
  std::vector<TimeLabel> labels;
  if (s.measCount == 0 || !(scale > 0.0f) || !std::isfinite(scale) || v.timeStep <= 0) return labels;
  const uint8_t kind = std::min<uint8_t>(v.timeUnitKind, kUnitYears);
  const measurement::CivilTime start = timeAxisStart(s, v.firstVisible);

  measurement::CivilTime l = start;
  if (kind >= kUnitMinutes) l.second = 0;
  if (kind >= kUnitHours) l.minute = 0;
  if (kind >= kUnitDays) l.hour = 0;
  if (kind >= kUnitMonths) l.day = 1;
  if (kind >= kUnitYears) l.month = 1;
  advance(l, kind, v.timeStep, true);

  int64_t offset = measurement::toSeconds(l) - measurement::toSeconds(start);
  const int64_t stride = v.timeStep * secondsPerUnit(kind);
  auto xOf = [&](int64_t off) {
    return roundHalfEven(static_cast<double>(off) * static_cast<double>(scale)) + leftMargin;
  };
  for (int64_t x = xOf(offset); x <= xLimit && labels.size() < kMaxTimeLabels; x = xOf(offset)) {
    TimeLabel label{offset, x, l, {}, {}};
    timeLabelText(kind, l, label.line1, label.line2);
    labels.push_back(std::move(label));
    if (offset > std::numeric_limits<int64_t>::max() - stride) break;
    offset += stride;
    advance(l, kind, v.timeStep, false);
  }
  return labels;
}

}  // namespace rad::viewer::graph
