// The statistics of a period of the archive against figures worked by hand: the mean
// over the time measured, the coverage of the period and of each month, a measurement
// shared by the months it spans, gaps and conflicting copies, and the rule that lets a
// period stand for the year.
#include "viewer/reports/core/period_stats.h"

#include <gtest/gtest.h>

#include <cmath>

#include "measurement/calendar.h"
#include "measurement/history.h"

namespace rad::viewer::reports {
namespace {

using measurement::CivilTime;
using measurement::HistoryMeasurement;

HistoryMeasurement measured(const CivilTime& from, const CivilTime& to, int64_t activity, bool conflict = false) {
  HistoryMeasurement m;
  m.startYear = static_cast<int>(from.year);
  m.start = {static_cast<uint8_t>(from.month), static_cast<uint8_t>(from.day), static_cast<uint8_t>(from.hour),
             static_cast<uint8_t>(from.minute), static_cast<uint8_t>(from.second)};
  m.endYear = static_cast<int>(to.year);
  m.end = {static_cast<uint8_t>(to.month), static_cast<uint8_t>(to.day), static_cast<uint8_t>(to.hour),
           static_cast<uint8_t>(to.minute), static_cast<uint8_t>(to.second)};
  m.activity = activity;
  m.sensitivity = 250;
  m.series = 1;
  m.source = "a.rad";
  m.conflict = conflict;
  return m;
}

int64_t at(const CivilTime& t) { return measurement::toSeconds(t); }

// 31 January 20:00 to 1 February 06:00: 1000 Bq/m³ from 22:00 to 02:00, 400 to 04:00,
// and a copy of another download (05:00 on the line's 03:00) with 9000 left out.
TEST(PeriodStatsTest, MeanCoverageAndMonthsAsWorkedByHand) {
  std::vector<HistoryMeasurement> ms{measured({2025, 1, 31, 22, 0, 0}, {2025, 2, 1, 2, 0, 0}, 1000),
                                     measured({2025, 2, 1, 2, 0, 0}, {2025, 2, 1, 4, 0, 0}, 400, true),
                                     measured({2025, 2, 1, 3, 0, 0}, {2025, 2, 1, 5, 0, 0}, 9000, true)};
  const measurement::DecodedSeries s = measurement::historySeries(ms, "t");
  StatsSettings settings;
  settings.levels = {{LevelKind::Activity, 1000, LevelPurpose::ControlLevel}};
  const PeriodStats p = periodStatistics(s, at({2025, 1, 31, 20, 0, 0}), at({2025, 2, 1, 6, 0, 0}), settings);

  // (1000·4 h + 400·2 h) / 6 h; N = 2·128; the copy in neither.
  EXPECT_DOUBLE_EQ(p.stats.mean, 800);
  EXPECT_EQ(p.stats.counts, 256);
  EXPECT_EQ(p.stats.seconds, 6 * 3600);
  EXPECT_EQ(p.copies, 1);
  EXPECT_EQ(p.conflicting, 2);
  EXPECT_EQ(p.stats.max, 1000);  // not the copy's 9000
  EXPECT_NEAR(p.stats.expanded, 800 * 2 * std::sqrt(0.075 * 0.075 + 1.0 / 256), 1e-9);
  EXPECT_DOUBLE_EQ(p.coverage, 0.6);
  EXPECT_EQ(p.gaps, (std::vector<TimeSpan>{{at({2025, 1, 31, 20, 0, 0}), at({2025, 1, 31, 22, 0, 0})},
                                           {at({2025, 2, 1, 4, 0, 0}), at({2025, 2, 1, 6, 0, 0})}}));
  EXPECT_EQ(p.conflicts, (std::vector<TimeSpan>{{at({2025, 2, 1, 2, 0, 0}), at({2025, 2, 1, 5, 0, 0})}}));

  ASSERT_EQ(p.months.size(), 2u);
  // January: 4 h of the period, 2 h of the first measurement, half its counts.
  EXPECT_EQ(p.months[0].month, 1);
  EXPECT_EQ(p.months[0].seconds, 4 * 3600);
  EXPECT_DOUBLE_EQ(p.months[0].coverage, 0.5);
  EXPECT_DOUBLE_EQ(p.months[0].mean, 1000);
  EXPECT_DOUBLE_EQ(p.months[0].counts, 64);
  // February: 6 h; 1000 for 2 h and 400 for 2 h; 64 + 128 counts.
  EXPECT_EQ(p.months[1].month, 2);
  EXPECT_NEAR(p.months[1].coverage, 4.0 / 6, 1e-12);
  EXPECT_DOUBLE_EQ(p.months[1].mean, 700);
  EXPECT_DOUBLE_EQ(p.months[1].counts, 192);
  EXPECT_NEAR(p.months[1].expanded, 700 * 2 * std::sqrt(0.075 * 0.075 + 1.0 / 192), 1e-9);

  // A control level takes the period's value: 800 + 190 ≤ 1000.
  ASSERT_EQ(p.stats.verdicts.size(), 1u);
  EXPECT_EQ(p.stats.verdicts[0].verdict, Verdict::Conforms);
  EXPECT_FALSE(p.stats.coversYear);

  // Open ends: from the first start to the last end of the line.
  const PeriodStats open = periodStatistics(s, std::nullopt, std::nullopt, settings);
  EXPECT_EQ(open.period, (TimeSpan{at({2025, 1, 31, 22, 0, 0}), at({2025, 2, 1, 4, 0, 0})}));
  EXPECT_DOUBLE_EQ(open.coverage, 1);
  EXPECT_TRUE(open.gaps.empty());
}

// A measurement a month of 2025, July measured from its 1st to `julyEnd`: the year is
// covered when every month is at least half covered; only then is the norm judged.
TEST(PeriodStatsTest, AYearCoveredByTheRule) {
  struct Case {
    int julyEnd;  // day of July the July measurement ends on
    bool covers;
  };
  for (const Case c : {Case{32, true}, Case{17, true}, Case{16, false}, Case{2, false}}) {
    std::vector<HistoryMeasurement> ms;
    for (int month = 1; month <= 12; ++month) {
      const CivilTime end = month == 12 ? CivilTime{2026, 1, 1} : CivilTime{2025, month + 1, 1};
      const CivilTime julyEnd = c.julyEnd == 32 ? end : CivilTime{2025, 7, c.julyEnd};
      ms.push_back(measured({2025, month, 1}, month == 7 ? julyEnd : end, 100));
    }
    const PeriodStats p = periodStatistics(measurement::historySeries(ms, "t"), at({2025, 1, 1}), at({2026, 1, 1}));
    ASSERT_EQ(p.months.size(), 12u);
    // July 1 to July d: d − 1 of its 31 days; 16 of them are more than half, 15 less.
    const double july = c.julyEnd == 32 ? 1.0 : (c.julyEnd - 1) / 31.0;
    EXPECT_NEAR(p.months[6].coverage, july, 1e-12) << c.julyEnd;
    EXPECT_EQ(p.stats.coversYear, c.covers) << c.julyEnd;
    EXPECT_EQ(p.thinMonths, c.covers ? std::vector<std::size_t>{} : std::vector<std::size_t>{6}) << c.julyEnd;
    // ЭРОА 50 ± 7.5 against the norm of 100: judged only for a year covered.
    ASSERT_EQ(p.stats.verdicts.size(), 2u);
    EXPECT_EQ(p.stats.verdicts[0].verdict, c.covers ? Verdict::Conforms : Verdict::NotAssessed) << c.julyEnd;
    EXPECT_EQ(p.stats.verdicts[0].basis, c.covers ? VerdictBasis::Period : VerdictBasis::None);
  }
  // Well covered but short of a year: no verdict against the annual norm.
  std::vector<HistoryMeasurement> half{measured({2025, 1, 1}, {2025, 7, 1}, 100)};
  const PeriodStats p = periodStatistics(measurement::historySeries(half, "t"), at({2025, 1, 1}), at({2025, 7, 1}));
  EXPECT_TRUE(p.thinMonths.empty());
  EXPECT_FALSE(p.stats.coversYear);
  EXPECT_EQ(p.stats.verdicts[0].verdict, Verdict::NotAssessed);
}

}  // namespace
}  // namespace rad::viewer::reports
