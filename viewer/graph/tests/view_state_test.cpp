#include <gtest/gtest.h>

#include <random>

#include "axes.h"
#include "graph_fixture.h"
#include "plot.h"
#include "view_state.h"

using namespace rad;
using rad::test::MakeSeries;
using rad::test::MakeUniform;

namespace {
constexpr int kW = 707, kH = 328;

ViewState Started(const DecodedSeries& s, int w = kW, int h = kH) {
  ViewState v;
  StartSeriesView(v, s, w, h);
  ChooseAxisSteps(v, s);
  return v;
}
}  // namespace

TEST(GraphAxisSteps, TimeUnitAndStepBySpan) {
  struct Case {
    int64_t span;
    uint8_t kind;
    int64_t step;
  } cases[] = {
      {0, kUnitSeconds, 1},            {-30, kUnitSeconds, 1},        {50, kUnitSeconds, 5},
      {240, kUnitSeconds, 30},         {241, kUnitMinutes, 1},        {14460, kUnitHours, 1},
      {396000, kUnitHours, 12},        {432000, kUnitDays, 1},        {8640000, kUnitMonths, 1},
      {157680000, kUnitYears, 1},      // 5 years
      {3153600000, kUnitYears, 10},    // 100 years: past the years row, the row times 10
      {31536000000, kUnitYears, 100},
  };
  for (const Case& c : cases) {
    const TimeSteps t = ChooseTimeSteps(c.span);
    EXPECT_EQ(t.Kind, c.kind) << c.span;
    EXPECT_EQ(t.Step, c.step) << c.span;
  }
}

TEST(GraphAxisSteps, ActivityStepByRange) {
  struct Case {
    int64_t range, step;
  } cases[] = {
      {-5, 1},        {0, 1},         {6, 1},           {7, 5},
      {44, 5},        {45, 10},       {267, 30},        {450, 60},
      {89999, 10000}, {90000, 15000}, {1000000, 150000}, {int64_t{3} << 40, 400000000000},
  };
  for (const Case& c : cases) EXPECT_EQ(ChooseActivityStep(c.range), c.step) << c.range;
}

TEST(GraphAxisSteps, ChooseAxisStepsUsesTheVisibleSpanAndRange) {
  auto s = MakeSeries({100, 141, 3600}, {10, 20, 450});
  ViewState v = Started(*s);
  EXPECT_EQ(v.TimeUnitKind, kUnitMinutes);  // 3841 s
  EXPECT_EQ(v.ActivityStep, 60);
  ApplyZoom(v, *s, 1, 2, kW, kH);  // 241 s, range 20
  EXPECT_EQ(v.TimeUnitKind, kUnitMinutes);
  EXPECT_EQ(v.TimeStep, 1);
  EXPECT_EQ(v.ActivityStep, 5);
}

TEST(GraphScales, StartOfAWholeSeries) {
  auto s = MakeSeries({1200, 1200, 1200}, {100, 267, 5});
  ViewState v = Started(*s);
  EXPECT_FLOAT_EQ(v.HScale, static_cast<float>(636.0 / 3600.0));
  EXPECT_NEAR(v.HScale, 0.1767, 0.0001);
  EXPECT_EQ(v.VScale, 1.0f);
  EXPECT_EQ(v.FirstVisible, 1);
  EXPECT_EQ(v.VisibleCount, 3);
  EXPECT_EQ(v.CursorIndex, 1);
  EXPECT_EQ(v.VisibleRange, 267);
  EXPECT_EQ(v.VisibleBase, 0);
  EXPECT_EQ(v.ZoomState, kZoomOff);
}

TEST(GraphScales, NoScaleForAZeroSpanOrANonPositiveMaximum) {
  struct Case {
    std::vector<int64_t> exposures, activities;
    bool hscale, vscale;
  } cases[] = {
      {{0, 0}, {5, 7}, false, true},
      {{60}, {0}, true, false},
      {{60, 60}, {-3, -9}, true, false},
      {{0}, {0}, false, false},
  };
  for (const Case& c : cases) {
    auto s = MakeSeries(c.exposures, c.activities);
    ViewState v = Started(*s);
    EXPECT_EQ(v.HScale > 0, c.hscale);
    EXPECT_EQ(v.VScale > 0, c.vscale);
    EXPECT_GE(v.HScale, 0.0f);
    EXPECT_GE(v.VScale, 0.0f);
    if (!c.hscale) {
      EXPECT_EQ(CursorXOf(v, *s, 1), v.LeftMargin);
    }
  }
}

TEST(GraphMapping, CursorAtTheMiddleOfItsMeasurement) {
  // 600 s visible over 600 px: one pixel per second.
  auto s = MakeSeries({100, 200, 300}, {1, 2, 3});
  ViewState v = Started(*s, 600 + 71);
  ASSERT_EQ(v.HScale, 1.0f);
  EXPECT_EQ(CursorXOf(v, *s, 1), 65 + 50);
  EXPECT_EQ(CursorXOf(v, *s, 2), 65 + 200);
  EXPECT_EQ(CursorXOf(v, *s, 3), 65 + 450);
  EXPECT_EQ(TimeToX(v, *s, 300), 365);
  ApplyZoom(v, *s, 2, 3, 600 + 71, kH);  // 500 s over 600 px
  EXPECT_EQ(TimeToX(v, *s, 100), 65);
  EXPECT_EQ(CursorXOf(v, *s, 2), 65 + 120);
  EXPECT_EQ(ActivityHeight(v, 3), RoundHalfEven(3 * static_cast<double>(v.VScale)));
}

TEST(GraphPick, MeasurementUnderAnXPosition) {
  auto s = MakeSeries({60, 60, 60, 60, 60, 60, 60, 60, 60, 60}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  ViewState v = Started(*s, 600 + 71);  // one pixel per second
  ASSERT_EQ(v.HScale, 1.0f);
  struct Case {
    int x, picked;
  } cases[] = {
      {65 + 60, 1},   // exactly where 1 ends and 2 begins: the earlier
      {65 + 61, 2},   {65 + 59, 1}, {65, 1}, {0, 1},  // left of the series: never below 1
      {65 + 600, 10}, {2000, 10},                     // right of it: never beyond MeasCount
  };
  for (const Case& c : cases) EXPECT_EQ(PickMeasurement(v, *s, c.x), c.picked) << c.x;
}

TEST(GraphPick, ZoomedRegionEdges) {
  auto s = MakeSeries({60, 60, 60, 60, 60}, {1, 2, 3, 4, 5});
  ViewState v = Started(*s);
  ApplyZoom(v, *s, 2, 4, 180 + 71, kH);
  ASSERT_EQ(v.HScale, 1.0f);
  // The frame's left edge is the boundary 1|2, which the plain rule gives to 1.
  EXPECT_EQ(PickMeasurement(v, *s, 65), 1);
  EXPECT_EQ(PickVisibleMeasurement(v, *s, 65), 2);
  EXPECT_EQ(PickVisibleMeasurement(v, *s, 65 + 180 + 3), 4);
  EXPECT_EQ(PickMeasurement(v, *s, 65 + 180 + 3), 5);
}

TEST(GraphPick, WithoutAHorizontalScaleGivesTheFirstVisible) {
  auto s = MakeSeries({0, 0, 0}, {1, 2, 3});
  ViewState v = Started(*s);
  ApplyZoom(v, *s, 2, 3, kW, kH);
  EXPECT_EQ(v.HScale, 0.0f);
  EXPECT_EQ(PickMeasurement(v, *s, 300), 2);
  DecodedSeries empty;
  EXPECT_EQ(PickMeasurement(ViewState{}, empty, 300), 0);
}

TEST(GraphZoom, EitherOrderGivesTheSameRegion) {
  auto s = MakeSeries({60, 60, 120, 60, 60, 60}, {10, 40, 30, 20, 90, 5});
  ViewState a = Started(*s), b = Started(*s);
  ApplyZoom(a, *s, 2, 4, kW, kH);
  ApplyZoom(b, *s, 4, 2, kW, kH);
  for (const ViewState* v : {&a, &b}) {
    EXPECT_EQ(v->FirstVisible, 2);
    EXPECT_EQ(v->VisibleCount, 3);
    EXPECT_EQ(v->VisibleRange, 40);
    EXPECT_EQ(v->VScale, static_cast<float>(267.0 / 40));
    EXPECT_EQ(v->HScale, static_cast<float>(636.0 / 240));
    EXPECT_EQ(v->CursorIndex, 2);
    EXPECT_EQ(v->ZoomState, kZoomOff);
    EXPECT_EQ(v->ActivityStep, 5);
  }
}

TEST(GraphZoom, OneMeasurementAndAllZeroRegion) {
  auto s = MakeSeries({60, 60, 60, 60}, {10, 0, 0, 80});
  ViewState v = Started(*s);
  ApplyZoom(v, *s, 4, 4, kW, kH);
  EXPECT_EQ(v.FirstVisible, 4);
  EXPECT_EQ(v.VisibleCount, 1);
  EXPECT_EQ(v.VisibleRange, 80);
  EXPECT_EQ(v.HScale, static_cast<float>(636.0 / 60));

  ApplyZoom(v, *s, 3, 2, kW, kH);  // activities all 0: the line lies on the axis
  EXPECT_EQ(v.VisibleRange, 0);
  EXPECT_EQ(v.VScale, 0.0f);
  EXPECT_EQ(v.ActivityStep, 1);

  ApplyZoom(v, *s, 0, 99, kW, kH);  // corners beyond the series are limited to it
  EXPECT_EQ(v.FirstVisible, 1);
  EXPECT_EQ(v.VisibleCount, 4);
}

TEST(GraphZoom, InitialViewRestoresTheSeriesAndKeepsTheCursor) {
  auto s = MakeSeries({60, 60, 60, 60}, {10, 20, 30, 267});
  ViewState v = Started(*s);
  ApplyZoom(v, *s, 2, 3, kW, kH);
  MoveNext(v, *s, kW);
  ASSERT_EQ(v.CursorIndex, 3);
  v.ZoomState = kZoomArmed;
  InitialView(v, *s, kW, kH);
  EXPECT_EQ(v.CursorIndex, 3);
  EXPECT_EQ(v.FirstVisible, 1);
  EXPECT_EQ(v.VisibleCount, 4);
  EXPECT_EQ(v.VisibleRange, 267);
  EXPECT_EQ(v.VScale, 1.0f);
  EXPECT_EQ(v.ZoomState, kZoomOff);
  EXPECT_EQ(v.HScale, static_cast<float>(636.0 / 240));
}

TEST(GraphZoom, ResizeUsesOneTopMarginAndTheWholeSeriesMaximum) {
  auto s = MakeSeries({60, 60, 60}, {10, 20, 272});
  ViewState v = Started(*s);
  ApplyZoom(v, *s, 1, 2, kW, kH);
  ResizeView(v, *s, 1000, 600);
  EXPECT_EQ(v.VScale, static_cast<float>((600.0 - 51 - 5) / 272));
  EXPECT_EQ(v.VisibleRange, 20);
  EXPECT_EQ(v.HScale, static_cast<float>((1000.0 - 71) / 120));
  DecodedSeries none;
  ViewState untouched;
  ResizeView(untouched, none, 1000, 600);
  EXPECT_EQ(untouched.HScale, 0.0f);
}

TEST(GraphPress, NormalPressesPickInsideTheFrameOnly) {
  auto s = MakeSeries({60, 60, 60}, {1, 2, 3});
  ViewState v = Started(*s, 180 + 71);
  v.CursorIndex = 2;
  EXPECT_EQ(PressOnGraph(v, *s, 64, 180 + 71, kH), PressOutcome::Ignored);
  EXPECT_EQ(PressOnGraph(v, *s, 180 + 71 - 5, 180 + 71, kH), PressOutcome::Ignored);
  EXPECT_EQ(v.CursorIndex, 2);
  EXPECT_EQ(PressOnGraph(v, *s, 65 + 130, 180 + 71, kH), PressOutcome::CursorPicked);
  EXPECT_EQ(v.CursorIndex, 3);
}

TEST(GraphPress, TwoZoomCornersInEitherOrder) {
  auto s = MakeSeries({60, 60, 60, 60, 60, 60}, {1, 2, 3, 4, 5, 6});
  const int w = 360 + 71;
  ViewState v = Started(*s, w);
  v.ZoomState = kZoomArmed;
  EXPECT_EQ(PressOnGraph(v, *s, 65 + 250, w, kH), PressOutcome::ZoomFirstCorner);
  EXPECT_EQ(v.ZoomStart, 5);
  EXPECT_EQ(v.ZoomState, kZoomSecondCorner);
  EXPECT_EQ(PressOnGraph(v, *s, 65 + 70, w, kH), PressOutcome::Zoomed);
  EXPECT_EQ(v.FirstVisible, 2);
  EXPECT_EQ(v.VisibleCount, 4);
  EXPECT_EQ(v.CursorIndex, 2);
  EXPECT_EQ(v.ZoomState, kZoomOff);
}

TEST(GraphNavigation, MovesStayInsideTheRegionWithEdgeMessages) {
  auto s = MakeSeries({60, 60, 60, 60, 60}, {1, 2, 3, 4, 5});
  ViewState v = Started(*s);
  ApplyZoom(v, *s, 2, 4, kW, kH);

  EXPECT_EQ(MovePrevious(v, *s, kW), EdgeMessage::FirstInRegion);
  EXPECT_EQ(v.CursorIndex, 2);
  EXPECT_EQ(MoveNext(v, *s, kW), EdgeMessage::None);
  EXPECT_EQ(MovePrevious(v, *s, kW), EdgeMessage::None);
  EXPECT_EQ(v.CursorIndex, 2);
  MoveLast(v, *s, kW);
  EXPECT_EQ(v.CursorIndex, 4);
  EXPECT_EQ(MoveNext(v, *s, kW), EdgeMessage::LastInRegion);
  EXPECT_EQ(v.CursorIndex, 4);
  MoveFirst(v, *s, kW);
  EXPECT_EQ(v.CursorIndex, 2);

  EXPECT_EQ(EdgeMessageText(EdgeMessage::LastInRegion), "Это последнее измерение в области видимости ");
  EXPECT_EQ(EdgeMessageText(EdgeMessage::FirstInRegion), "Это первое измерение в области видимости ");
  EXPECT_TRUE(EdgeMessageText(EdgeMessage::None).empty());
}

TEST(GraphNavigation, LongSeriesKeepsItsScaleWhileMoving) {
  auto s = MakeUniform(2000, 600);
  ViewState v = Started(*s);
  const float h = v.HScale;
  for (int i = 0; i < 1999; ++i) ASSERT_EQ(MoveNext(v, *s, kW), EdgeMessage::None);
  EXPECT_EQ(MoveNext(v, *s, kW), EdgeMessage::LastInRegion);
  EXPECT_EQ(v.CursorIndex, 2000);
  EXPECT_EQ(v.HScale, h);
}

// Random series (zero and negative exposures, zero, negative and huge activities) through
// random zooms, moves and sizes: every result stays inside the series and its region.
TEST(GraphRandomViews, ResultsStayInsideTheSeriesAndTheRegion) {
  std::mt19937 rng(20240611);
  auto pick = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng); };
  for (int round = 0; round < 200; ++round) {
    const int n = static_cast<int>(pick(1, 60));
    std::vector<int64_t> e, a;
    for (int i = 0; i < n; ++i) {
      e.push_back(pick(0, 9) == 0 ? 0 : pick(1, pick(0, 1) ? 100 : 40'000'000));
      a.push_back(pick(0, 9) == 0 ? -pick(0, 1000) : pick(0, pick(0, 1) ? 500 : 2'000'000'000));
    }
    auto s = MakeSeries(e, a, {static_cast<uint8_t>(pick(1, 12)), 28, 23, 59, 59}, 2004);
    const int w = static_cast<int>(pick(20, 2000)), h = static_cast<int>(pick(20, 1200));
    ViewState v;
    StartSeriesView(v, *s, w, h);
    ChooseAxisSteps(v, *s);
    for (int step = 0; step < 10; ++step) {
      switch (pick(0, 4)) {
        case 0: ApplyZoom(v, *s, static_cast<int>(pick(-5, n + 5)), static_cast<int>(pick(-5, n + 5)), w, h); break;
        case 1: InitialView(v, *s, w, h); break;
        case 2: MoveNext(v, *s, w); break;
        case 3: MovePrevious(v, *s, w); break;
        default: ResizeView(v, *s, w, h); break;
      }
      ASSERT_TRUE(HasVisibleRegion(v, *s));
      ASSERT_GE(v.CursorIndex, v.FirstVisible);
      ASSERT_LE(v.CursorIndex, LastVisible(v));
      const int x = static_cast<int>(pick(-100, w + 100));
      const int p = PickMeasurement(v, *s, x);
      ASSERT_GE(p, 1);
      ASSERT_LE(p, n);
      const int q = PickVisibleMeasurement(v, *s, x);
      ASSERT_GE(q, v.FirstVisible);
      ASSERT_LE(q, LastVisible(v));

      const auto labels = TimeAxisLabels(*s, v, v.HScale, v.LeftMargin, w - 40);
      for (std::size_t i = 0; i < labels.size(); ++i) {
        ASSERT_LE(labels[i].X, w - 40);
        if (i > 0) {
          ASSERT_GE(labels[i].X, labels[i - 1].X);
        }
      }
      const auto ticks = ActivityTicks(v, h - v.BottomMargin, v.VScale);
      ASSERT_LE(ticks.size(), kMaxActivityTicks);
      ASSERT_EQ(StepLine(*s, v, ScreenStepLine(v, h)).size(), 2u * v.VisibleCount + 1);
    }
  }
}
