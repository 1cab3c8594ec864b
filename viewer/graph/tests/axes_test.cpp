/*
 * Checks the labels of the time axis and the ticks of the activity axis as plain data, with
 * nothing painted. The time tests get a decoded series from the fixture, pair it with a view
 * holding a unit and a step, and compare the text, offset in seconds and column of what
 * timeAxisLabels returns. The date an axis starts from is tested apart through timeAxisStart, with
 * leap-day and damaged records. The activity tests need no series, because ticks follow from the
 * view's range and step, the base row and the scale.
 */
#include <gtest/gtest.h>

#include <limits>

#include "viewer/graph/core/axes.h"
#include "viewer/graph/tests/graph_fixture.h"
#include "viewer/graph/text/graph_text.h"

using namespace rad;
using namespace rad::viewer::graph;
using rad::test::decodeRecords;
using rad::test::makeSeries;

namespace {
constexpr int64_t kFar = 1'000'000'000;  // an x limit no test label reaches

// The view shows measurement 1 alone, so labels count from the series' first record; a test that
// needs another start overwrites firstVisible.
viewer::graph::ViewState withUnit(uint8_t kind, int64_t step) {
  viewer::graph::ViewState v;
  v.firstVisible = 1;
  v.visibleCount = 1;
  v.timeUnitKind = kind;
  v.timeStep = step;
  return v;
}
}  // namespace

TEST(GraphTimeLabels, FirstLabelCarriesAndTexts) {
  struct Case {
    const char* name;
    measurement::TimeRecord start;
    uint8_t kind;
    int64_t step;
    // Seconds from the axis start to the first label: a start at 12:34:27 reaches 12:35:00 after
    // 33.
    int64_t firstOffset;
    std::vector<std::pair<std::string, std::string>> texts;
    // Seconds between labels. For months and years it is a fixed length and not the calendar's:
    // three months are always 3 x 31 days, though the texts step by calendar month.
    int64_t stride;
  } cases[] = {
      {"minutes", {3, 10, 12, 34, 27}, viewer::graph::kUnitMinutes, 5, 33, {{"12:35", ""}, {"12:40", ""}}, 300},
      {"seconds carry into the hour",
       {3, 10, 7, 59, 58},
       viewer::graph::kUnitSeconds,
       5,
       2,
       {{"0:00", ""}, {"0:05", ""}},
       5},
      {"hours carry into February",
       {1, 31, 23, 10, 0},
       viewer::graph::kUnitHours,
       2,
       50 * 60,
       {{"1 фев", "00:00"}, {"1 фев", "02:00"}},
       7200},
      {"days across a month end",
       {1, 29, 15, 0, 0},
       viewer::graph::kUnitDays,
       4,
       2 * 86400 + 9 * 3600,
       {{"1 фев", ""}, {"5 фев", ""}},
       4 * 86400},
      {"months carry into the next year",
       {12, 20, 0, 0, 0},
       viewer::graph::kUnitMonths,
       3,
       71 * 86400,
       {{"мар", ""}, {"июн", ""}, {"сен", ""}, {"дек", ""}, {"мар", ""}},
       3 * 2678400},
      {"years", {5, 10, 8, 30, 0}, viewer::graph::kUnitYears, 2, 20359800, {{"2004", ""}, {"2006", ""}}, 2 * 31556952},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The years case starts on 10 May 2003 at 08:30, so 1 January 2004 is 236 days less 8.5 hours
    // away: 20390400 - 30600 = 20359800.
    auto s = makeSeries({60}, {1}, c.start, c.kind == viewer::graph::kUnitYears ? 2003 : 2005);
    // The tiny scale and the far limit keep the x bound from cutting off expected labels, so the
    // list may be longer than the texts given and only its beginning is compared.
    const auto labels = viewer::graph::timeAxisLabels(*s, withUnit(c.kind, c.step), 1e-6f, 65, kFar);
    ASSERT_GE(labels.size(), c.texts.size());
    for (std::size_t i = 0; i < c.texts.size(); ++i) {
      EXPECT_EQ(labels[i].line1, c.texts[i].first) << i;
      EXPECT_EQ(labels[i].line2, c.texts[i].second) << i;
      EXPECT_EQ(labels[i].offset, c.firstOffset + static_cast<int64_t>(i) * c.stride) << i;
    }
  }
}

TEST(GraphTimeLabels, XPositionsFollowTheScaleAndStopAtTheLimit) {
  auto s = makeSeries({3600}, {1}, {3, 10, 12, 34, 27});
  const float hscale = static_cast<float>(636.0 / 3600);
  auto labels = viewer::graph::timeAxisLabels(*s, withUnit(viewer::graph::kUnitMinutes, 5), hscale, 65, kFar);
  ASSERT_GE(labels.size(), 2u);
  // The column is rounded, not cut: 5.83 gives 6, where truncation would give 5.
  EXPECT_EQ(labels[0].x, 65 + 6);   // 33 s x 0.1767 = 5.83
  EXPECT_EQ(labels[1].x, 65 + 59);  // 333 s: 58.83

  // A label exactly at the limit is drawn; the next one is not.
  labels = viewer::graph::timeAxisLabels(*s, withUnit(viewer::graph::kUnitMinutes, 5), 1.0f, 65, 65 + 333);
  // At one pixel a second the labels fall at 65 + 33 = 98, 65 + 333 = 398 and 65 + 633 = 698; the
  // limit of 398 keeps two.
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_EQ(labels[1].x, 65 + 333);
}

TEST(GraphTimeLabels, NoLabelsWithoutAScaleAndNeverEndless) {
  auto s = makeSeries({0}, {1});
  // A zero scale, a negative scale and a zero step each give an empty list; with a zero step the
  // labels would never move forward.
  EXPECT_TRUE(viewer::graph::timeAxisLabels(*s, withUnit(viewer::graph::kUnitSeconds, 1), 0.0f, 65, 700).empty());
  EXPECT_TRUE(viewer::graph::timeAxisLabels(*s, withUnit(viewer::graph::kUnitSeconds, 1), -1.0f, 65, 700).empty());
  EXPECT_TRUE(viewer::graph::timeAxisLabels(*s, withUnit(viewer::graph::kUnitSeconds, 0), 1.0f, 65, 700).empty());
  // A step far too small for the scale stops at the bound instead of running on.
  EXPECT_EQ(viewer::graph::timeAxisLabels(*s, withUnit(viewer::graph::kUnitSeconds, 1), 1e-9f, 65, kFar).size(),
            viewer::graph::kMaxTimeLabels);
}

TEST(GraphTimeLabels, LeapDayStartKeepsItsOwnYear) {
  // The series ends in 2005, which has no 29 February; the start record is dated 2004.
  auto s = decodeRecords(4, {{2, 28, 12, 0, 0}, {2, 29, 12, 0, 0}, {1, 5, 12, 0, 0}});
  // Three records make two measurements, the last record only closing the second. The month
  // falling from 2 to 1 carries that record into 2005.
  ASSERT_EQ(s->measCount, 2);
  ASSERT_EQ(s->year, 2005);
  EXPECT_EQ(viewer::graph::timeAxisStart(*s, 2), (measurement::CivilTime{2004, 2, 29, 12, 0, 0}));
  viewer::graph::ViewState v = withUnit(viewer::graph::kUnitDays, 1);
  v.firstVisible = 2;
  const auto labels = viewer::graph::timeAxisLabels(*s, v, 1e-6f, 65, kFar);
  ASSERT_GE(labels.size(), 2u);
  EXPECT_EQ(labels[0].line1, "1 мар");
  // From noon on 29 February the next midnight is 12 hours away and belongs to 1 March.
  EXPECT_EQ(labels[0].offset, 12 * 3600);
  EXPECT_EQ(labels[1].line1, "2 мар");
}

TEST(GraphTimeLabels, BadStartRecordFallsBackToTheLastValidOne) {
  auto s = decodeRecords(5, {{3, 10, 10, 0, 0}, {3, 10, 25, 0, 0}, {3, 10, 10, 10, 0}});
  // The record with hour 25 still counts, so the numbering does not shift: start 2 falls back to
  // record 1 at 10:00, and start 3 is the closing record at 10:10.
  ASSERT_EQ(s->measCount, 2);
  EXPECT_EQ(viewer::graph::timeAxisStart(*s, 2), (measurement::CivilTime{2005, 3, 10, 10, 0, 0}));
  EXPECT_EQ(viewer::graph::timeAxisStart(*s, 3), (measurement::CivilTime{2005, 3, 10, 10, 10, 0}));
  // A damaged month moves no year: the records after it start in their own.
  auto m = decodeRecords(5, {{3, 10, 10, 0, 0}, {0, 10, 11, 0, 0}, {3, 10, 12, 0, 0}});
  // The months run 3, 0, 3. Taking the 0 for a step into a new year would date the third record in
  // 2006.
  EXPECT_EQ(viewer::graph::timeAxisStart(*m, 2), (measurement::CivilTime{2005, 3, 10, 10, 0, 0}));
  EXPECT_EQ(viewer::graph::timeAxisStart(*m, 3), (measurement::CivilTime{2005, 3, 10, 12, 0, 0}));
}

TEST(GraphTimeLabels, CaptionsAndUnits) {
  // Both arrays are indexed by the unit's number, so their order must follow the unit constants,
  // and a unit added up to kUnitYears needs an entry in each.
  const char* captions[] = {"(мин : сек)", "(час . мин)", "(день.час)", "(день мес)", "(мес)", "(год)"};
  const int64_t seconds[] = {1, 60, 3600, 86400, 2678400, 31556952};
  for (uint8_t k = 0; k <= viewer::graph::kUnitYears; ++k) {
    EXPECT_EQ(viewer::graph::timeUnitCaption(k), captions[k]);
    EXPECT_EQ(viewer::graph::secondsPerUnit(k), seconds[k]);
  }
}

TEST(GraphActivityAxis, TicksAboveTheBaseBelowTheRange) {
  viewer::graph::ViewState v;
  v.visibleRange = 267;
  v.activityStep = 30;
  auto ticks = viewer::graph::activityTicks(v, 277, 1.0f);
  // The base itself gets no tick, and 270 would pass the range of 267. Rows count up from the
  // base: 277 - 30 = 247 and 277 - 240 = 37.
  ASSERT_EQ(ticks.size(), 8u);  // 30 … 240
  EXPECT_EQ(ticks.front().value, 30);
  EXPECT_EQ(ticks.front().y, 247);
  EXPECT_EQ(ticks.back().value, 240);
  EXPECT_EQ(ticks.back().y, 37);

  // The screen rounds, the printed page truncates: 30 x 0.59 = 17.7.
  EXPECT_EQ(viewer::graph::activityTicks(v, 277, 0.59f, viewer::graph::TickRounding::Nearest).front().y, 277 - 18);
  EXPECT_EQ(viewer::graph::activityTicks(v, 277, 0.59f, viewer::graph::TickRounding::Truncate).front().y, 277 - 17);

  v.visibleRange = 30;  // a tick exactly at the range is not drawn
  EXPECT_TRUE(viewer::graph::activityTicks(v, 277, 1.0f).empty());
}

TEST(GraphActivityAxis, EmptyOrBoundedForDegenerateStates) {
  viewer::graph::ViewState v;
  v.visibleRange = 0;
  v.activityStep = 1;
  EXPECT_TRUE(viewer::graph::activityTicks(v, 277, 0.0f).empty());
  v.activityStep = 0;
  v.visibleRange = 100;
  EXPECT_TRUE(viewer::graph::activityTicks(v, 277, 1.0f).empty());
  v.activityStep = 1;
  v.visibleRange = 2'000'000'000;  // a step left over from a smaller range
  // Two thousand million steps of 1 would fit below this range, so the count has to stop at the
  // bound.
  EXPECT_EQ(viewer::graph::activityTicks(v, 277, 1e-7f).size(), viewer::graph::kMaxActivityTicks);
  v.visibleRange = 6;
  EXPECT_EQ(viewer::graph::activityTicks(v, 277, 1.0f).size(), 5u);
  v.visibleRange = std::numeric_limits<int64_t>::max();  // the counter must not overflow
  v.activityStep = v.visibleRange / 3;
  // The largest int64_t leaves a remainder of 1 when divided by 3, so the third tick lies one
  // below the range and is kept. Adding the step once more would pass the type's maximum.
  EXPECT_EQ(viewer::graph::activityTicks(v, 277, 1e-18f).size(), 3u);
}
