#pragma once
// The one calendar of the project: the instrument's clock, the archive's codes, the
// graph's labels and the sample files all count in it. Proleptic Gregorian, no time
// zone, seconds since 2000-01-01 00:00:00. std::chrono's calendar ends at year
// 32767; the 400-year cycle carries it to any year a damaged file or a zoomed axis
// may name. Plain C++: no Qt.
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
// end runs on into the next. The month is 1..12, or 13 and 14 for January and
// February of the next year.
int64_t daysSince2000(int64_t year, int month, int64_t day);

// Seconds since 2000-01-01 00:00:00 and back; the fields of a time add up as they
// stand (an hour of 24 is the next day's first).
int64_t toSeconds(const CivilTime& t);
CivilTime fromSeconds(int64_t seconds);

}  // namespace rad::measurement
