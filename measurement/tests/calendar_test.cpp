/*
 * Checks the calendar functions in both directions, from civil fields to seconds or days since
 * 2000-01-01 and back, around leap days, century years, negative years and fields out of range.
 * Round trips alone would miss an error that both directions share, so fixed day counts and
 * differences stand beside them.
 */
#include "measurement/calendar.h"

#include <gtest/gtest.h>

#include <tuple>

using rad::measurement::CivilTime;
using rad::measurement::daysInMonth;
using rad::measurement::daysSince2000;
using rad::measurement::fromSeconds;
using rad::measurement::isLeapYear;
using rad::measurement::toSeconds;

TEST(Calendar, SecondsRoundTripAcrossMonthYearAndLeapDays) {
  const CivilTime stamps[] = {
      {2000, 1, 1, 0, 0, 0}, {2000, 2, 29, 23, 59, 59}, {2003, 12, 31, 23, 59, 59},
      {2004, 1, 1, 0, 0, 0}, {2004, 2, 29, 12, 0, 0},   {2100, 3, 1, 0, 0, 1},
  };
  for (const CivilTime& st : stamps) {
    const CivilTime back = fromSeconds(toSeconds(st));
    EXPECT_EQ(std::tie(back.year, back.month, back.day, back.hour, back.minute, back.second),
              std::tie(st.year, st.month, st.day, st.hour, st.minute, st.second));
  }
  EXPECT_EQ(toSeconds({2004, 1, 1, 0, 0, 0}) - toSeconds({2003, 12, 31, 0, 0, 0}), 86400);
  // 2004 is a leap year, so 29 February lies between the two dates and the distance is two days,
  // not one.
  EXPECT_EQ(toSeconds({2004, 3, 1, 0, 0, 0}) - toSeconds({2004, 2, 28, 0, 0, 0}), 2 * 86400);
  EXPECT_EQ(toSeconds({2001, 1, 1, 0, 0, 0}), 366 * 86400);
}

// Years std::chrono cannot name (a damaged file's wraps, a zoomed-out axis) count as
// the 400-year cycle gives them; the days are counted day by day from 2000.
TEST(Calendar, YearsBeyondStdChronoAndBefore2000) {
  struct Case {
    int64_t year;
    int month, day;
    int64_t days;
  };
  // The 400-year cycle has 146097 days, which gives some of these counts by hand: 34000 is 80
  // cycles after 2000, and 80 * 146097 = 11687760.
  const Case cases[] = {
      {1970, 1, 1, -10957},    {1600, 3, 1, -146037},   {-1, 12, 31, -730486},
      {32768, 1, 1, 11237781}, {34000, 1, 1, 11687760}, {65535, 6, 15, 23205847},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(daysSince2000(c.year, c.month, c.day), c.days) << c.year;
    // 3661 seconds are 01:01:01. For the negative day counts this holds only if the split into
    // days rounds down, not toward zero.
    const CivilTime back = fromSeconds(c.days * 86400 + 3661);
    EXPECT_EQ(back, (CivilTime{c.year, c.month, c.day, 1, 1, 1})) << c.year;
  }
  EXPECT_EQ(fromSeconds(-1), (CivilTime{1999, 12, 31, 23, 59, 59}));
}

TEST(Calendar, LeapYearsAndMonthLengths) {
  for (const int64_t year : {2000, 2024, 1600, -4, 33200, 100000}) EXPECT_TRUE(isLeapYear(year)) << year;
  // 33300 and 100100 divide by 100 but not by 400, so they are common years like 1900.
  for (const int64_t year : {1900, 2023, 2100, -1, 33300, 100100}) EXPECT_FALSE(isLeapYear(year)) << year;
  EXPECT_EQ(daysInMonth(2023, 2), 28);
  EXPECT_EQ(daysInMonth(2024, 2), 29);
  EXPECT_EQ(daysInMonth(2100, 2), 28);
  EXPECT_EQ(daysInMonth(40000, 2), 29);
  EXPECT_EQ(daysInMonth(2024, 4), 30);
  EXPECT_EQ(daysInMonth(2024, 12), 31);
  // A month outside 1..12 has length 0, so no day can be valid in it.
  EXPECT_EQ(daysInMonth(2024, 0), 0);
  EXPECT_EQ(daysInMonth(2024, 13), 0);
}

// The graph's label arithmetic carries its fields itself, but a day or an hour past
// its end still names the moment it runs on to.
TEST(Calendar, FieldsPastTheirEndRunOn) {
  EXPECT_EQ(daysSince2000(2024, 1, 32), daysSince2000(2024, 2, 1));
  EXPECT_EQ(daysSince2000(2023, 2, 29), daysSince2000(2023, 3, 1));
  EXPECT_EQ(daysSince2000(2023, 13, 1), daysSince2000(2024, 1, 1));
  EXPECT_EQ(daysSince2000(2024, 0, 1), daysSince2000(2023, 12, 1));
  EXPECT_EQ(toSeconds({2024, 3, 31, 24, 0, 0}), toSeconds({2024, 4, 1, 0, 0, 0}));
}
