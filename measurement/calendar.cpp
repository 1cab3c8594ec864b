#include "measurement/calendar.h"

#include <chrono>

namespace rad::measurement {

namespace {
constexpr int64_t kDaysPer400Years = 146097;
constexpr int64_t kDay = 86400;
constexpr std::chrono::sys_days kEpoch{std::chrono::year{2000} / 1 / 1};

int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0 && (a % b < 0) != (b < 0)) ? 1 : 0); }

// The year of the same place in the 400-year cycle that std::chrono can name.
std::chrono::year cycleYear(int64_t year) {
  return std::chrono::year{static_cast<int>(2000 + (year - 2000 - floorDiv(year - 2000, 400) * 400))};
}
}  // namespace

bool isLeapYear(int64_t year) { return cycleYear(year).is_leap(); }

int daysInMonth(int64_t year, int month) {
  if (month < 1 || month > 12) return 0;
  const auto last = cycleYear(year) / std::chrono::month{static_cast<unsigned>(month)} / std::chrono::last;
  return static_cast<int>(static_cast<unsigned>(last.day()));
}

int64_t daysSince2000(int64_t year, int month, int64_t day) {
  // A month outside 1..12 counts on from the year's: 13 is the next January.
  const int64_t monthsFromJanuary = month - 1;
  year += floorDiv(monthsFromJanuary, 12);
  const auto m = static_cast<unsigned>(monthsFromJanuary - floorDiv(monthsFromJanuary, 12) * 12 + 1);
  const int64_t cycles = floorDiv(year - 2000, 400);
  const std::chrono::sys_days first{cycleYear(year) / std::chrono::month{m} / 1};
  return cycles * kDaysPer400Years + (first - kEpoch).count() + day - 1;
}

int64_t toSeconds(const CivilTime& t) {
  return daysSince2000(t.year, t.month, t.day) * kDay + int64_t{t.hour} * 3600 + int64_t{t.minute} * 60 + t.second;
}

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
