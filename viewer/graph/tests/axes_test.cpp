#include <gtest/gtest.h>

#include <limits>

#include "axes.h"
#include "graph_fixture.h"

using namespace rad;
using rad::test::DecodeRecords;
using rad::test::MakeSeries;

namespace {
constexpr int64_t kFar = 1'000'000'000;  // an x limit no test label reaches

ViewState WithUnit(uint8_t kind, int64_t step) {
  ViewState v;
  v.FirstVisible = 1;
  v.VisibleCount = 1;
  v.TimeUnitKind = kind;
  v.TimeStep = step;
  return v;
}
}  // namespace

TEST(GraphTimeLabels, FirstLabelCarriesAndTexts) {
  struct Case {
    const char* name;
    TTimeRecord start;
    uint8_t kind;
    int64_t step;
    int64_t firstOffset;
    std::vector<std::pair<std::string, std::string>> texts;
    int64_t stride;
  } cases[] = {
      {"minutes", {3, 10, 12, 34, 27}, kUnitMinutes, 5, 33, {{"12:35", ""}, {"12:40", ""}}, 300},
      {"seconds carry into the hour", {3, 10, 7, 59, 58}, kUnitSeconds, 5, 2, {{"0:00", ""}, {"0:05", ""}}, 5},
      {"hours carry into February",
       {1, 31, 23, 10, 0},
       kUnitHours,
       2,
       50 * 60,
       {{"1 фев", "00:00"}, {"1 фев", "02:00"}},
       7200},
      {"days across a month end", {1, 29, 15, 0, 0}, kUnitDays, 4, 2 * 86400 + 9 * 3600, {{"1 фев", ""}, {"5 фев", ""}}, 4 * 86400},
      {"months carry into the next year",
       {12, 20, 0, 0, 0},
       kUnitMonths,
       3,
       71 * 86400,
       {{"мар", ""}, {"июн", ""}, {"сен", ""}, {"дек", ""}, {"мар", ""}},
       3 * 2678400},
      {"years", {5, 10, 8, 30, 0}, kUnitYears, 2, 20359800, {{"2004", ""}, {"2006", ""}}, 2 * 31556952},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = MakeSeries({60}, {1}, c.start, c.kind == kUnitYears ? 2003 : 2005);
    const auto labels = TimeAxisLabels(*s, WithUnit(c.kind, c.step), 1e-6f, 65, kFar);
    ASSERT_GE(labels.size(), c.texts.size());
    for (std::size_t i = 0; i < c.texts.size(); ++i) {
      EXPECT_EQ(labels[i].Line1, c.texts[i].first) << i;
      EXPECT_EQ(labels[i].Line2, c.texts[i].second) << i;
      EXPECT_EQ(labels[i].Offset, c.firstOffset + static_cast<int64_t>(i) * c.stride) << i;
    }
  }
}

TEST(GraphTimeLabels, XPositionsFollowTheScaleAndStopAtTheLimit) {
  auto s = MakeSeries({3600}, {1}, {3, 10, 12, 34, 27});
  const float hscale = static_cast<float>(636.0 / 3600);
  auto labels = TimeAxisLabels(*s, WithUnit(kUnitMinutes, 5), hscale, 65, kFar);
  ASSERT_GE(labels.size(), 2u);
  EXPECT_EQ(labels[0].X, 65 + 6);   // 33 s x 0.1767 = 5.83
  EXPECT_EQ(labels[1].X, 65 + 59);  // 333 s: 58.83

  // A label exactly at the limit is drawn; the next one is not.
  labels = TimeAxisLabels(*s, WithUnit(kUnitMinutes, 5), 1.0f, 65, 65 + 333);
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_EQ(labels[1].X, 65 + 333);
}

TEST(GraphTimeLabels, NoLabelsWithoutAScaleAndNeverEndless) {
  auto s = MakeSeries({0}, {1});
  EXPECT_TRUE(TimeAxisLabels(*s, WithUnit(kUnitSeconds, 1), 0.0f, 65, 700).empty());
  EXPECT_TRUE(TimeAxisLabels(*s, WithUnit(kUnitSeconds, 1), -1.0f, 65, 700).empty());
  EXPECT_TRUE(TimeAxisLabels(*s, WithUnit(kUnitSeconds, 0), 1.0f, 65, 700).empty());
  // A step far too small for the scale stops at the bound instead of running on.
  EXPECT_EQ(TimeAxisLabels(*s, WithUnit(kUnitSeconds, 1), 1e-9f, 65, kFar).size(), kMaxTimeLabels);
}

TEST(GraphTimeLabels, LeapDayStartKeepsItsOwnYear) {
  // The series ends in 2005, which has no 29 February; the start record is dated 2004.
  auto s = DecodeRecords(4, {{2, 28, 12, 0, 0}, {2, 29, 12, 0, 0}, {1, 5, 12, 0, 0}});
  ASSERT_EQ(s->MeasCount, 2);
  ASSERT_EQ(s->Year, 2005);
  EXPECT_EQ(TimeAxisStart(*s, 2), (CalendarTime{2004, 2, 29, 12, 0, 0}));
  ViewState v = WithUnit(kUnitDays, 1);
  v.FirstVisible = 2;
  const auto labels = TimeAxisLabels(*s, v, 1e-6f, 65, kFar);
  ASSERT_GE(labels.size(), 2u);
  EXPECT_EQ(labels[0].Line1, "1 мар");
  EXPECT_EQ(labels[0].Offset, 12 * 3600);
  EXPECT_EQ(labels[1].Line1, "2 мар");
}

TEST(GraphTimeLabels, BadStartRecordFallsBackToTheLastValidOne) {
  auto s = DecodeRecords(5, {{3, 10, 10, 0, 0}, {3, 10, 25, 0, 0}, {3, 10, 10, 10, 0}});
  ASSERT_EQ(s->MeasCount, 2);
  EXPECT_EQ(TimeAxisStart(*s, 2), (CalendarTime{2005, 3, 10, 10, 0, 0}));
  EXPECT_EQ(TimeAxisStart(*s, 3), (CalendarTime{2005, 3, 10, 10, 10, 0}));
  // A damaged month moves no year: the records after it start in their own.
  auto m = DecodeRecords(5, {{3, 10, 10, 0, 0}, {0, 10, 11, 0, 0}, {3, 10, 12, 0, 0}});
  EXPECT_EQ(TimeAxisStart(*m, 2), (CalendarTime{2005, 3, 10, 10, 0, 0}));
  EXPECT_EQ(TimeAxisStart(*m, 3), (CalendarTime{2005, 3, 10, 12, 0, 0}));
}

TEST(GraphTimeLabels, CaptionsAndUnits) {
  const char* captions[] = {"(мин : сек)", "(час . мин)", "(день.час)", "(день мес)", "(мес)", "(год)"};
  const int64_t seconds[] = {1, 60, 3600, 86400, 2678400, 31556952};
  for (uint8_t k = 0; k <= kUnitYears; ++k) {
    EXPECT_EQ(TimeUnitCaption(k), captions[k]);
    EXPECT_EQ(SecondsPerUnit(k), seconds[k]);
  }
}

TEST(GraphActivityAxis, TicksAboveTheBaseBelowTheRange) {
  ViewState v;
  v.VisibleRange = 267;
  v.ActivityStep = 30;
  auto ticks = ActivityTicks(v, 277, 1.0f);
  ASSERT_EQ(ticks.size(), 8u);  // 30 … 240
  EXPECT_EQ(ticks.front().Value, 30);
  EXPECT_EQ(ticks.front().Y, 247);
  EXPECT_EQ(ticks.back().Value, 240);
  EXPECT_EQ(ticks.back().Y, 37);

  // The screen rounds, the printed page truncates: 30 x 0.59 = 17.7.
  EXPECT_EQ(ActivityTicks(v, 277, 0.59f, TickRounding::Nearest).front().Y, 277 - 18);
  EXPECT_EQ(ActivityTicks(v, 277, 0.59f, TickRounding::Truncate).front().Y, 277 - 17);

  v.VisibleRange = 30;  // a tick exactly at the range is not drawn
  EXPECT_TRUE(ActivityTicks(v, 277, 1.0f).empty());
}

TEST(GraphActivityAxis, EmptyOrBoundedForDegenerateStates) {
  ViewState v;
  v.VisibleRange = 0;
  v.ActivityStep = 1;
  EXPECT_TRUE(ActivityTicks(v, 277, 0.0f).empty());
  v.ActivityStep = 0;
  v.VisibleRange = 100;
  EXPECT_TRUE(ActivityTicks(v, 277, 1.0f).empty());
  v.ActivityStep = 1;
  v.VisibleRange = 2'000'000'000;  // a step left over from a smaller range
  EXPECT_EQ(ActivityTicks(v, 277, 1e-7f).size(), kMaxActivityTicks);
  v.VisibleRange = 6;
  EXPECT_EQ(ActivityTicks(v, 277, 1.0f).size(), 5u);
  v.VisibleRange = std::numeric_limits<int64_t>::max();  // the counter must not overflow
  v.ActivityStep = v.VisibleRange / 3;
  EXPECT_EQ(ActivityTicks(v, 277, 1e-18f).size(), 3u);
}
