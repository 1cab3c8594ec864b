#pragma once
// The one calendar of the project: the instrument's clock, the archive's codes, the
// graph's labels and the sample files all count in it. Proleptic Gregorian, no time
// zone, seconds since 2000-01-01 00:00:00. std::chrono's calendar ends at year
// 32767; the 400-year cycle carries it to any year a damaged file or a zoomed axis
// may name. Plain C++: no Qt.
#include <chrono>
#include <cstdint>

namespace rad::measurement {

struct CivilTime {
  int64_t year = 2000;
  int month = 1, day = 1, hour = 0, minute = 0, second = 0;
  bool operator==(const CivilTime&) const = default;
};

bool isLeapYear(int64_t year);
int daysInMonth(int64_t year, int month);  // 0 for a month outside 1..12

// Days from 2000-01-01 to the first of the month plus day - 1: a day past the month's
// end runs on into the next, and a month outside 1..12 counts on from the year's
// (13 is the next January).
int64_t daysSince2000(int64_t year, int month, int64_t day);

// Seconds since 2000-01-01 00:00:00 and back; the fields of a time add up as they
// stand (an hour of 24 is the next day's first).
int64_t toSeconds(const CivilTime& t);
CivilTime fromSeconds(int64_t seconds);

// Decoding asks the calendar twice a record: the common case is inline, the rest in
// calendar.cpp.
namespace calendar_detail {
inline bool namedByChrono(int64_t year) {
  return year >= static_cast<int>(std::chrono::year::min()) && year <= static_cast<int>(std::chrono::year::max());
}
int daysInMonthBeyond(int64_t year, int month);
int64_t daysSince2000Beyond(int64_t year, int month, int64_t day);
}  // namespace calendar_detail

inline int daysInMonth(int64_t year, int month) {
  if (month < 1 || month > 12) return 0;
  if (!calendar_detail::namedByChrono(year)) return calendar_detail::daysInMonthBeyond(year, month);
  const auto last =
      std::chrono::year{static_cast<int>(year)} / std::chrono::month{static_cast<unsigned>(month)} / std::chrono::last;
  return static_cast<int>(static_cast<unsigned>(last.day()));
}

inline int64_t daysSince2000(int64_t year, int month, int64_t day) {
  if (month < 1 || month > 12 || !calendar_detail::namedByChrono(year))
    return calendar_detail::daysSince2000Beyond(year, month, day);
  constexpr std::chrono::sys_days kEpoch{std::chrono::year{2000} / 1 / 1};
  const std::chrono::sys_days first{std::chrono::year{static_cast<int>(year)} /
                                    std::chrono::month{static_cast<unsigned>(month)} / 1};
  return (first - kEpoch).count() + day - 1;
}

inline bool isLeapYear(int64_t year) { return daysInMonth(year, 2) == 29; }

inline int64_t toSeconds(const CivilTime& t) {
  return daysSince2000(t.year, t.month, t.day) * 86400 + int64_t{t.hour} * 3600 + int64_t{t.minute} * 60 + t.second;
}

}  // namespace rad::measurement
