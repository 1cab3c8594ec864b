#include "axes.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "time_record.h"

namespace rad {

std::vector<ActivityTick> ActivityTicks(const ViewState& v, int64_t axisY, float scale,
                                        TickRounding rounding) {
  std::vector<ActivityTick> ticks;
  if (v.ActivityStep <= 0) return ticks;
  // Pascal's mod keeps the sign of the dividend, as C++'s % does.
  for (int64_t k = v.ActivityStep - (v.VisibleBase % v.ActivityStep);
       k < v.VisibleRange && ticks.size() < kMaxActivityTicks; k += v.ActivityStep) {
    const double h = static_cast<double>(k) * static_cast<double>(scale);
    const int64_t dy = rounding == TickRounding::Nearest ? RoundHalfEven(h)
                                                         : static_cast<int64_t>(std::trunc(std::clamp(h, -4e18, 4e18)));
    ticks.push_back({v.VisibleBase + k, axisY - dy});
    if (k > std::numeric_limits<int64_t>::max() - v.ActivityStep) break;
  }
  return ticks;
}

std::string_view TimeUnitCaption(uint8_t kind) {
  static constexpr std::string_view kCaptions[] = {"(мин : сек)", "(час . мин)", "(день.час)",
                                                   "(день мес)",  "(мес)",       "(год)"};
  return kind <= kUnitYears ? kCaptions[kind] : std::string_view{};
}

int64_t SecondsPerUnit(uint8_t kind) {
  static constexpr int64_t kSeconds[] = {1, 60, 3600, 86400, 2678400, 31556952};
  return kind <= kUnitYears ? kSeconds[kind] : 1;
}

namespace {

int64_t DaysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

int64_t Seconds(const CalendarTime& t) {
  return DaysFromCivil(t.Year, t.Month, t.Day) * 86400 + t.Hour * 3600 + t.Minute * 60 + t.Second;
}

// Month lengths of the label's own year; a month already past 12 is read in the next year.
int MonthDays(int64_t year, int month) {
  if (month > 12) return MonthDays(year + 1, month - 12);
  const int y = static_cast<int>(std::clamp<int64_t>(year, 0, 1'000'000));
  return DaysInGregorianMonth(y, month);
}

void Carry(CalendarTime& t) {
  if (t.Second > 59) { t.Second -= 60; ++t.Minute; }
  if (t.Minute > 59) { t.Minute -= 60; ++t.Hour; }
  if (t.Hour > 23) { t.Hour -= 24; ++t.Day; }
  if (const int dim = MonthDays(t.Year, t.Month); t.Day > dim) { t.Day -= dim; ++t.Month; }
  if (t.Month > 12) { t.Month -= 12; ++t.Year; }
}

int64_t& UnitField(CalendarTime& t, uint8_t kind, int64_t& wide) {
  // All fields but the year are small; work on a 64-bit copy and store back.
  switch (kind) {
    case kUnitSeconds: wide = t.Second; break;
    case kUnitMinutes: wide = t.Minute; break;
    case kUnitHours: wide = t.Hour; break;
    case kUnitDays: wide = t.Day; break;
    case kUnitMonths: wide = t.Month; break;
    default: return t.Year;
  }
  return wide;
}

void StoreField(CalendarTime& t, uint8_t kind, int64_t value) {
  const int small = static_cast<int>(std::clamp<int64_t>(value, 0, 1'000'000));
  switch (kind) {
    case kUnitSeconds: t.Second = small; break;
    case kUnitMinutes: t.Minute = small; break;
    case kUnitHours: t.Hour = small; break;
    case kUnitDays: t.Day = small; break;
    case kUnitMonths: t.Month = small; break;
    default: t.Year = value; break;
  }
}

// Advances the unit's field by `step`, or to the next multiple of it above, then carries once.
void Advance(CalendarTime& t, uint8_t kind, int64_t step, bool toMultiple) {
  int64_t wide = 0;
  int64_t& f = UnitField(t, kind, wide);
  f = toMultiple ? f + step - (f % step) : f + step;
  StoreField(t, kind, f);
  // A step above the row's largest entries can need more than one carry.
  for (int guard = 0; guard < 4; ++guard) {
    const CalendarTime before = t;
    Carry(t);
    if (t == before) break;
  }
}

}  // namespace

CalendarTime TimeAxisStart(const DecodedSeries& s, int firstVisible) {
  int k = std::clamp(firstVisible - 1, 0, int{s.MeasCount});
  // Each record in the year the decoding gave it, not the year the series ends in:
  // a series over New Year labels its December days with their own year.
  for (; k >= 0; --k) {
    const TTimeRecord& r = s.Rec[static_cast<std::size_t>(k)];
    const int64_t year = s.RecYear[static_cast<std::size_t>(k)];
    if (CheckDateTime(static_cast<int>(year), r) == DateTimeCheck::Ok)
      return {year, r.Month, r.Day, r.Hour, r.Minute, r.Second};
  }
  return {s.RecYear[0], 1, 1, 0, 0, 0};  // not reached for a decoded series: record 0 is valid
}

void TimeLabelText(uint8_t kind, const CalendarTime& t, std::string& line1, std::string& line2) {
  line2.clear();
  switch (kind) {
    case kUnitSeconds: line1 = Dec(t.Minute) + ":" + Two(t.Second); break;
    case kUnitMinutes: line1 = Dec(t.Hour) + ":" + Two(t.Minute); break;
    case kUnitHours:
      line1 = Dec(t.Day) + " " + std::string(MonthName(static_cast<unsigned>(t.Month)));
      line2 = Two(t.Hour) + ":00";
      break;
    case kUnitDays: line1 = Dec(t.Day) + " " + std::string(MonthName(static_cast<unsigned>(t.Month))); break;
    case kUnitMonths: line1 = std::string(MonthName(static_cast<unsigned>(t.Month))); break;
    default: line1 = Dec(t.Year); break;
  }
}

std::vector<TimeLabel> TimeAxisLabels(const DecodedSeries& s, const ViewState& v, float scale,
                                      int64_t leftMargin, int64_t xLimit) {
  std::vector<TimeLabel> labels;
  if (s.MeasCount == 0 || !(scale > 0.0f) || !std::isfinite(scale) || v.TimeStep <= 0) return labels;
  const uint8_t kind = std::min<uint8_t>(v.TimeUnitKind, kUnitYears);
  const CalendarTime start = TimeAxisStart(s, v.FirstVisible);

  CalendarTime l = start;
  if (kind >= kUnitMinutes) l.Second = 0;
  if (kind >= kUnitHours) l.Minute = 0;
  if (kind >= kUnitDays) l.Hour = 0;
  if (kind >= kUnitMonths) l.Day = 1;
  if (kind >= kUnitYears) l.Month = 1;
  Advance(l, kind, v.TimeStep, true);

  int64_t offset = Seconds(l) - Seconds(start);
  const int64_t stride = v.TimeStep * SecondsPerUnit(kind);
  auto xOf = [&](int64_t off) {
    return RoundHalfEven(static_cast<double>(off) * static_cast<double>(scale)) + leftMargin;
  };
  for (int64_t x = xOf(offset); x <= xLimit && labels.size() < kMaxTimeLabels; x = xOf(offset)) {
    TimeLabel label{offset, x, l, {}, {}};
    TimeLabelText(kind, l, label.Line1, label.Line2);
    labels.push_back(std::move(label));
    if (offset > std::numeric_limits<int64_t>::max() - stride) break;
    offset += stride;
    Advance(l, kind, v.TimeStep, false);
  }
  return labels;
}

}  // namespace rad
