/*
 * Carries the calendar past the years std::chrono can name. The Gregorian calendar repeats every
 * 400 years, so dates are shifted into 2000..2399, worked out there and shifted back by whole
 * cycles.
 */
#include "measurement/calendar.h"

namespace rad::measurement {

namespace {
constexpr int64_t kDaysPer400Years = 146097;
constexpr int64_t kDay = 86400;
constexpr std::chrono::sys_days kEpoch{std::chrono::year{2000} / 1 / 1};

// Division rounding down, where C++ rounds toward zero: -1 over 400 gives -1, not 0, so dates
// before 2000 land in the cycle below.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0 && (a % b < 0) != (b < 0)) ? 1 : 0); }

// The number of 400-year cycles from 2000 to the year.
int64_t cyclesSince2000(int64_t year) { return floorDiv(year - 2000, 400); }
}  // namespace

namespace calendar_detail {

// Year 40000 is 95 cycles on, so it is looked up as 2000. The shifted year is always within
// chrono's range, so the inline function does not call back here.
int daysInMonthBeyond(int64_t year, int month) { return daysInMonth(year - cyclesSince2000(year) * 400, month); }

// Months are normalised first, since they can move the year: month 0 becomes December of the year
// before.
int64_t daysSince2000Beyond(int64_t year, int month, int64_t day) {
  const int64_t monthsFromJanuary = month - 1;
  year += floorDiv(monthsFromJanuary, 12);
  month = static_cast<int>(monthsFromJanuary - floorDiv(monthsFromJanuary, 12) * 12 + 1);
  const int64_t cycles = cyclesSince2000(year);
  return cycles * kDaysPer400Years + daysSince2000(year - cycles * 400, month, day);
}

}  // namespace calendar_detail

// For -1, days is -1 and rest 86399; the cycle is -1 and the day within it 146096, which is
// 2399-12-31, so the result is 1999-12-31 23:59:59.
CivilTime fromSeconds(int64_t seconds) {
  const int64_t days = floorDiv(seconds, kDay);
  const int64_t rest = seconds - days * kDay;
  const int64_t cycles = floorDiv(days, kDaysPer400Years);
  const std::chrono::year_month_day date{kEpoch + std::chrono::days{days - cycles * kDaysPer400Years}};
  CivilTime t;
  t.year = static_cast<int>(date.year()) + cycles * 400;
  t.month = static_cast<int>(static_cast<unsigned>(date.month()));
  t.day = static_cast<int>(static_cast<unsigned>(date.day()));
  t.hour = static_cast<int>(rest / 3600);
  t.minute = static_cast<int>(rest / 60 % 60);
  t.second = static_cast<int>(rest % 60);
  return t;
}

}  // namespace rad::measurement
