/*
 * Exercises the graph's view state: axis steps, scales, the mapping between time and pixels,
 * zooming, cursor moves and a closing random run. Most tests build a series, pass it through
 * started() and then change the view with commands such as applyZoom or moveNext before reading
 * its fields. The view does not hold the series, so both go into nearly every call, along with the
 * size in use. Several tests choose a width 71 pixels larger than the visible seconds, which makes
 * one pixel one second and lets expected positions be read straight from the exposures.
 */
#include <gtest/gtest.h>

#include <random>

#include "viewer/graph/core/axes.h"
#include "viewer/graph/core/plot.h"
#include "viewer/graph/core/view_state.h"
#include "viewer/graph/tests/graph_fixture.h"
#include "viewer/graph/text/graph_text.h"

using namespace rad;
using namespace rad::viewer::graph;
using rad::test::makeSeries;
using rad::test::makeUniform;

namespace {
// The horizontal margins take 71 pixels and the vertical ones 61, so this size leaves 636 x 267
// for the plot; those two numbers return in the expected scales below.
constexpr int kW = 707, kH = 328;

// Steps are chosen second because they depend on the visible span and range that startSeriesView
// sets.
viewer::graph::ViewState started(const measurement::DecodedSeries& s, int w = kW, int h = kH) {
  viewer::graph::ViewState v;
  viewer::graph::startSeriesView(v, s, w, h);
  viewer::graph::chooseAxisSteps(v, s);
  return v;
}
}  // namespace

TEST(GraphAxisSteps, TimeUnitAndStepBySpan) {
  // Rows sit on both sides of a limit where possible: 240 s still gets 30-second steps, 241 s
  // already gets minutes. Zero and negative spans fall back to one second, so the step can't
  // become 0.
  struct Case {
    int64_t span;
    uint8_t kind;
    int64_t step;
  } cases[] = {
      {0, viewer::graph::kUnitSeconds, 1},           {-30, viewer::graph::kUnitSeconds, 1},
      {50, viewer::graph::kUnitSeconds, 5},          {240, viewer::graph::kUnitSeconds, 30},
      {241, viewer::graph::kUnitMinutes, 1},         {14460, viewer::graph::kUnitHours, 1},
      {396000, viewer::graph::kUnitHours, 12},       {432000, viewer::graph::kUnitDays, 1},
      {8640000, viewer::graph::kUnitMonths, 1},      {157680000, viewer::graph::kUnitYears, 1},  // 5 years
      {3153600000, viewer::graph::kUnitYears, 10},  // 100 years: past the years row, the row times 10
      {31536000000, viewer::graph::kUnitYears, 100},
  };
  for (const Case& c : cases) {
    const viewer::graph::TimeSteps t = viewer::graph::chooseTimeSteps(c.span);
    EXPECT_EQ(t.kind, c.kind) << c.span;
    EXPECT_EQ(t.step, c.step) << c.span;
  }
}

TEST(GraphAxisSteps, ActivityStepByRange) {
  // Pairs such as 6 and 7, 44 and 45, or 89999 and 90000 pin the exact range at which the step
  // grows. The last row needs 64-bit arithmetic: its step alone, 400000000000, exceeds 32 bits.
  struct Case {
    int64_t range, step;
  } cases[] = {
      {-5, 1},   {0, 1},    {6, 1},         {7, 5},         {44, 5},           {45, 10},
      {267, 30}, {450, 60}, {89999, 10000}, {90000, 15000}, {1000000, 150000}, {int64_t{3} << 40, 400000000000},
  };
  for (const Case& c : cases) EXPECT_EQ(viewer::graph::chooseActivityStep(c.range), c.step) << c.range;
}

TEST(GraphAxisSteps, ChooseAxisStepsUsesTheVisibleSpanAndRange) {
  // The exposures add up to 3841 s. Zooming to the first two leaves 100 + 141 = 241 s, one second
  // past the limit for seconds, and a maximum of 20.
  auto s = makeSeries({100, 141, 3600}, {10, 20, 450});
  viewer::graph::ViewState v = started(*s);
  EXPECT_EQ(v.timeUnitKind, viewer::graph::kUnitMinutes);  // 3841 s
  EXPECT_EQ(v.activityStep, 60);
  // No chooseAxisSteps call follows: applyZoom has to refresh the steps itself, here from 60 down
  // to 5.
  viewer::graph::applyZoom(v, *s, 1, 2, kW, kH);  // 241 s, range 20
  EXPECT_EQ(v.timeUnitKind, viewer::graph::kUnitMinutes);
  EXPECT_EQ(v.timeStep, 1);
  EXPECT_EQ(v.activityStep, 5);
}

TEST(GraphScales, StartOfAWholeSeries) {
  // The maximum of 267 equals the plot height in pixels, so the vertical scale is exactly 1; 3600
  // s over 636 pixels gives about 0.1767 pixels a second.
  auto s = makeSeries({1200, 1200, 1200}, {100, 267, 5});
  viewer::graph::ViewState v = started(*s);
  EXPECT_FLOAT_EQ(v.hScale, static_cast<float>(636.0 / 3600.0));
  EXPECT_NEAR(v.hScale, 0.1767, 0.0001);
  EXPECT_EQ(v.vScale, 1.0f);
  EXPECT_EQ(v.firstVisible, 1);
  EXPECT_EQ(v.visibleCount, 3);
  EXPECT_EQ(v.cursorIndex, 1);
  EXPECT_EQ(v.visibleRange, 267);
  EXPECT_EQ(v.visibleBase, 0);
  EXPECT_EQ(v.zoomState, viewer::graph::kZoomOff);
}

TEST(GraphScales, NoScaleForAZeroSpanOrANonPositiveMaximum) {
  // A scale of 0 means that there is none. It stands in for a division by a zero span or by a
  // maximum of 0 or less, and must not turn negative for the activities -3 and -9.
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
    auto s = makeSeries(c.exposures, c.activities);
    viewer::graph::ViewState v = started(*s);
    EXPECT_EQ(v.hScale > 0, c.hscale);
    EXPECT_EQ(v.vScale > 0, c.vscale);
    EXPECT_GE(v.hScale, 0.0f);
    EXPECT_GE(v.vScale, 0.0f);
    if (!c.hscale) {
      // Without a horizontal scale every time lands on the left edge of the frame.
      EXPECT_EQ(viewer::graph::cursorXOf(v, *s, 1), v.leftMargin);
    }
  }
}

TEST(GraphMapping, CursorAtTheMiddleOfItsMeasurement) {
  // 600 s visible over 600 px: one pixel per second.
  auto s = makeSeries({100, 200, 300}, {1, 2, 3});
  viewer::graph::ViewState v = started(*s, 600 + 71);
  ASSERT_EQ(v.hScale, 1.0f);
  // Expected positions are the left margin, 65, plus the time before the measurement plus half its
  // exposure: for the second, 100 + 200 / 2 = 200.
  EXPECT_EQ(viewer::graph::cursorXOf(v, *s, 1), 65 + 50);
  EXPECT_EQ(viewer::graph::cursorXOf(v, *s, 2), 65 + 200);
  EXPECT_EQ(viewer::graph::cursorXOf(v, *s, 3), 65 + 450);
  EXPECT_EQ(viewer::graph::timeToX(v, *s, 300), 365);
  // The scale becomes 600 / 500 = 1.2. timeToX still counts from the start of the series, so 100 s
  // is now the left edge, and the second measurement's middle lies 100 s further, at 120 pixels.
  viewer::graph::applyZoom(v, *s, 2, 3, 600 + 71, kH);  // 500 s over 600 px
  EXPECT_EQ(viewer::graph::timeToX(v, *s, 100), 65);
  EXPECT_EQ(viewer::graph::cursorXOf(v, *s, 2), 65 + 120);
  EXPECT_EQ(viewer::graph::activityHeight(v, 3), 267);  // the top of 328 - 51 - 2 x 5 pixels
}

TEST(GraphPick, MeasurementUnderAnXPosition) {
  auto s = makeSeries({60, 60, 60, 60, 60, 60, 60, 60, 60, 60}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  viewer::graph::ViewState v = started(*s, 600 + 71);  // one pixel per second
  ASSERT_EQ(v.hScale, 1.0f);
  struct Case {
    int x, picked;
  } cases[] = {
      {65 + 60, 1},                                   // exactly where 1 ends and 2 begins: the earlier
      {65 + 61, 2},   {65 + 59, 1}, {65, 1}, {0, 1},  // left of the series: never below 1
      {65 + 600, 10}, {2000, 10},                     // right of it: never beyond measCount
  };
  // The pixel is turned back into a time: x = 126 is 61 s, inside measurement 2, while x = 125 is
  // exactly 60 s and stays with 1.
  for (const Case& c : cases) EXPECT_EQ(viewer::graph::pickMeasurement(v, *s, c.x), c.picked) << c.x;
}

TEST(GraphPick, ZoomedRegionEdges) {
  auto s = makeSeries({60, 60, 60, 60, 60}, {1, 2, 3, 4, 5});
  viewer::graph::ViewState v = started(*s);
  // Measurements 2 to 4 cover 60 s to 240 s, so the 180 pixels of plot again give one pixel a
  // second.
  viewer::graph::applyZoom(v, *s, 2, 4, 180 + 71, kH);
  ASSERT_EQ(v.hScale, 1.0f);
  // The frame's left edge is the boundary 1|2, which the plain rule gives to 1.
  EXPECT_EQ(viewer::graph::pickMeasurement(v, *s, 65), 1);
  // pickVisibleMeasurement limits the answer to the region. Three pixels past the right edge is
  // 243 s, which belongs to measurement 5, but the last visible one is 4.
  EXPECT_EQ(viewer::graph::pickVisibleMeasurement(v, *s, 65), 2);
  EXPECT_EQ(viewer::graph::pickVisibleMeasurement(v, *s, 65 + 180 + 3), 4);
  EXPECT_EQ(viewer::graph::pickMeasurement(v, *s, 65 + 180 + 3), 5);
}

TEST(GraphPick, WithoutAHorizontalScaleGivesTheFirstVisible) {
  auto s = makeSeries({0, 0, 0}, {1, 2, 3});
  viewer::graph::ViewState v = started(*s);
  // The zoom moves the first visible measurement to 2, which tells the fallback apart from a fixed
  // answer of 1.
  viewer::graph::applyZoom(v, *s, 2, 3, kW, kH);
  EXPECT_EQ(v.hScale, 0.0f);
  EXPECT_EQ(viewer::graph::pickMeasurement(v, *s, 300), 2);
  // An empty series has no measurement to name, so the answer is 0, outside the 1-based numbering.
  measurement::DecodedSeries empty;
  EXPECT_EQ(viewer::graph::pickMeasurement(viewer::graph::ViewState{}, empty, 300), 0);
}

TEST(GraphZoom, EitherOrderGivesTheSameRegion) {
  auto s = makeSeries({60, 60, 120, 60, 60, 60}, {10, 40, 30, 20, 90, 5});
  viewer::graph::ViewState a = started(*s), b = started(*s);
  viewer::graph::applyZoom(a, *s, 2, 4, kW, kH);
  viewer::graph::applyZoom(b, *s, 4, 2, kW, kH);
  // The region 2 to 4 lasts 60 + 120 + 60 = 240 s and peaks at 40; the 90 in measurement 5 must
  // not count. The cursor was on 1, outside the region, and moves to its first measurement.
  for (const viewer::graph::ViewState* v : {&a, &b}) {
    EXPECT_EQ(v->firstVisible, 2);
    EXPECT_EQ(v->visibleCount, 3);
    EXPECT_EQ(v->visibleRange, 40);
    EXPECT_EQ(v->vScale, static_cast<float>(267.0 / 40));
    EXPECT_EQ(v->hScale, static_cast<float>(636.0 / 240));
    EXPECT_EQ(v->cursorIndex, 2);
    EXPECT_EQ(v->zoomState, viewer::graph::kZoomOff);
    EXPECT_EQ(v->activityStep, 5);
  }
}

TEST(GraphZoom, OneMeasurementAndAllZeroRegion) {
  auto s = makeSeries({60, 60, 60, 60}, {10, 0, 0, 80});
  viewer::graph::ViewState v = started(*s);
  // Equal corners are a valid region of one measurement.
  viewer::graph::applyZoom(v, *s, 4, 4, kW, kH);
  EXPECT_EQ(v.firstVisible, 4);
  EXPECT_EQ(v.visibleCount, 1);
  EXPECT_EQ(v.visibleRange, 80);
  EXPECT_EQ(v.hScale, static_cast<float>(636.0 / 60));

  // The corners come in reverse and select measurements 2 and 3. With a maximum of 0 the vertical
  // scale is 0 and the activity step stays at 1, never 0.
  viewer::graph::applyZoom(v, *s, 3, 2, kW, kH);  // activities all 0: the line lies on the axis
  EXPECT_EQ(v.visibleRange, 0);
  EXPECT_EQ(v.vScale, 0.0f);
  EXPECT_EQ(v.activityStep, 1);

  viewer::graph::applyZoom(v, *s, 0, 99, kW, kH);  // corners beyond the series are limited to it
  EXPECT_EQ(v.firstVisible, 1);
  EXPECT_EQ(v.visibleCount, 4);
}

TEST(GraphZoom, InitialViewRestoresTheSeriesAndKeepsTheCursor) {
  auto s = makeSeries({60, 60, 60, 60}, {10, 20, 30, 267});
  viewer::graph::ViewState v = started(*s);
  viewer::graph::applyZoom(v, *s, 2, 3, kW, kH);
  // The zoom puts the cursor on 2 and this move on 3, so a cursor reset to either end of the
  // series would show.
  viewer::graph::moveNext(v, *s, kW);
  ASSERT_EQ(v.cursorIndex, 3);
  // Set by hand to prove that returning to the initial view also cancels a zoom waiting for its
  // corners.
  v.zoomState = viewer::graph::kZoomArmed;
  viewer::graph::initialView(v, *s, kW, kH);
  EXPECT_EQ(v.cursorIndex, 3);
  EXPECT_EQ(v.firstVisible, 1);
  EXPECT_EQ(v.visibleCount, 4);
  EXPECT_EQ(v.visibleRange, 267);
  EXPECT_EQ(v.vScale, 1.0f);
  EXPECT_EQ(v.zoomState, viewer::graph::kZoomOff);
  EXPECT_EQ(v.hScale, static_cast<float>(636.0 / 240));
}

TEST(GraphZoom, ResizeUsesOneTopMarginAndTheWholeSeriesMaximum) {
  auto s = makeSeries({60, 60, 60}, {10, 20, 272});
  viewer::graph::ViewState v = started(*s);
  viewer::graph::applyZoom(v, *s, 1, 2, kW, kH);
  viewer::graph::resizeView(v, *s, 1000, 600);
  // Here (600 - 51 - 5) / 272 = 2: the divisor is the maximum of the whole series although only
  // measurements up to 20 are visible, and the top margin of 5 is taken once, unlike at the start
  // or on zoom.
  EXPECT_EQ(v.vScale, static_cast<float>((600.0 - 51 - 5) / 272));
  EXPECT_EQ(v.visibleRange, 20);
  EXPECT_EQ(v.hScale, static_cast<float>((1000.0 - 71) / 120));
  measurement::DecodedSeries none;
  // Resizing with an empty series must leave a fresh view without a scale.
  viewer::graph::ViewState untouched;
  viewer::graph::resizeView(untouched, none, 1000, 600);
  EXPECT_EQ(untouched.hScale, 0.0f);
}

TEST(GraphPress, NormalPressesPickInsideTheFrameOnly) {
  auto s = makeSeries({60, 60, 60}, {1, 2, 3});
  viewer::graph::ViewState v = started(*s, 180 + 71);
  v.cursorIndex = 2;
  // The plot runs from x = 65 to 245. The presses at 64 and 246 each miss it by one pixel and must
  // leave the cursor alone.
  EXPECT_EQ(viewer::graph::pressOnGraph(v, *s, 64, 180 + 71, kH), viewer::graph::PressOutcome::Ignored);
  EXPECT_EQ(viewer::graph::pressOnGraph(v, *s, 180 + 71 - 5, 180 + 71, kH), viewer::graph::PressOutcome::Ignored);
  EXPECT_EQ(v.cursorIndex, 2);
  EXPECT_EQ(viewer::graph::pressOnGraph(v, *s, 65 + 130, 180 + 71, kH), viewer::graph::PressOutcome::CursorPicked);
  EXPECT_EQ(v.cursorIndex, 3);
}

TEST(GraphPress, TwoZoomCornersInEitherOrder) {
  auto s = makeSeries({60, 60, 60, 60, 60, 60}, {1, 2, 3, 4, 5, 6});
  const int w = 360 + 71;
  viewer::graph::ViewState v = started(*s, w);
  v.zoomState = viewer::graph::kZoomArmed;
  // The first corner is only remembered: 250 s lies in measurement 5. The second press, at 70 s in
  // measurement 2, completes the region 2 to 5 and disarms the zoom, so the next press picks
  // normally.
  EXPECT_EQ(viewer::graph::pressOnGraph(v, *s, 65 + 250, w, kH), viewer::graph::PressOutcome::ZoomFirstCorner);
  EXPECT_EQ(v.zoomStart, 5);
  EXPECT_EQ(v.zoomState, viewer::graph::kZoomSecondCorner);
  EXPECT_EQ(viewer::graph::pressOnGraph(v, *s, 65 + 70, w, kH), viewer::graph::PressOutcome::Zoomed);
  EXPECT_EQ(v.firstVisible, 2);
  EXPECT_EQ(v.visibleCount, 4);
  EXPECT_EQ(v.cursorIndex, 2);
  EXPECT_EQ(v.zoomState, viewer::graph::kZoomOff);
}

TEST(GraphNavigation, MovesStayInsideTheRegionWithEdgeMessages) {
  auto s = makeSeries({60, 60, 60, 60, 60}, {1, 2, 3, 4, 5});
  viewer::graph::ViewState v = started(*s);
  viewer::graph::applyZoom(v, *s, 2, 4, kW, kH);

  // The zoom leaves the cursor on 2, the region's first measurement, so the move is refused with a
  // message although measurement 1 exists.
  EXPECT_EQ(viewer::graph::movePrevious(v, *s, kW), viewer::graph::EdgeMessage::FirstInRegion);
  EXPECT_EQ(v.cursorIndex, 2);
  EXPECT_EQ(viewer::graph::moveNext(v, *s, kW), viewer::graph::EdgeMessage::None);
  EXPECT_EQ(viewer::graph::movePrevious(v, *s, kW), viewer::graph::EdgeMessage::None);
  EXPECT_EQ(v.cursorIndex, 2);
  viewer::graph::moveLast(v, *s, kW);
  EXPECT_EQ(v.cursorIndex, 4);
  EXPECT_EQ(viewer::graph::moveNext(v, *s, kW), viewer::graph::EdgeMessage::LastInRegion);
  EXPECT_EQ(v.cursorIndex, 4);
  viewer::graph::moveFirst(v, *s, kW);
  EXPECT_EQ(v.cursorIndex, 2);

  EXPECT_EQ(viewer::graph::edgeMessageText(viewer::graph::EdgeMessage::LastInRegion),
            "Это последнее измерение в области видимости ");
  EXPECT_EQ(viewer::graph::edgeMessageText(viewer::graph::EdgeMessage::FirstInRegion),
            "Это первое измерение в области видимости ");
  EXPECT_TRUE(viewer::graph::edgeMessageText(viewer::graph::EdgeMessage::None).empty());
}

// A row picked in the table moves the cursor only inside the visible region.
TEST(GraphNavigation, APickedMeasurementStaysInsideTheRegion) {
  auto s = makeSeries({60, 60, 60, 60, 60}, {1, 2, 3, 4, 5});
  viewer::graph::ViewState v = started(*s);
  viewer::graph::applyZoom(v, *s, 2, 4, kW, kH);
  const struct {
    int picked;
    viewer::graph::EdgeMessage message;
    int cursor;
  } cases[] = {{1, viewer::graph::EdgeMessage::FirstInRegion, 2},
               {2, viewer::graph::EdgeMessage::None, 2},
               {3, viewer::graph::EdgeMessage::None, 3},
               {4, viewer::graph::EdgeMessage::None, 4},
               {5, viewer::graph::EdgeMessage::LastInRegion, 4}};
  for (const auto& c : cases) {
    // Starting from the middle for each row shows that a pick outside the region moves the cursor
    // to the nearest edge, besides returning the message. This overload takes a measurement number
    // and sets the cursor; the one with a series takes a pixel and only answers.
    v.cursorIndex = 3;
    EXPECT_EQ(viewer::graph::pickMeasurement(v, c.picked), c.message) << c.picked;
    EXPECT_EQ(v.cursorIndex, c.cursor) << c.picked;
  }
}

TEST(GraphNavigation, LongSeriesKeepsItsScaleWhileMoving) {
  auto s = makeUniform(2000, 600);
  viewer::graph::ViewState v = started(*s);
  const float h = v.hScale;
  // From measurement 1, 1999 moves reach number 2000; the next one must be refused.
  for (int i = 0; i < 1999; ++i) ASSERT_EQ(viewer::graph::moveNext(v, *s, kW), viewer::graph::EdgeMessage::None);
  EXPECT_EQ(viewer::graph::moveNext(v, *s, kW), viewer::graph::EdgeMessage::LastInRegion);
  EXPECT_EQ(v.cursorIndex, 2000);
  EXPECT_EQ(v.hScale, h);
}

// Random series (zero and negative exposures, zero, negative and huge activities) through
// random zooms, moves and sizes: every result stays inside the series and its region.
TEST(GraphRandomViews, ResultsStayInsideTheSeriesAndTheRegion) {
  // The fixed seed makes a failure repeatable with the same standard library; the distributions
  // may give other numbers elsewhere.
  std::mt19937 rng(20240611);
  auto pick = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng); };
  for (int round = 0; round < 200; ++round) {
    const int n = static_cast<int>(pick(1, 60));
    std::vector<int64_t> e, a;
    for (int i = 0; i < n; ++i) {
      // About one exposure in ten is 0; the others are drawn from a short or a very long range, so
      // tiny and huge spans meet in one series.
      e.push_back(pick(0, 9) == 0 ? 0 : pick(1, pick(0, 1) ? 100 : 40'000'000));
      a.push_back(pick(0, 9) == 0 ? -pick(0, 1000) : pick(0, pick(0, 1) ? 500 : 2'000'000'000));
    }
    auto s = makeSeries(e, a, {static_cast<uint8_t>(pick(1, 12)), 28, 23, 59, 59}, 2004);
    // Sizes start at 20 pixels, less than the margins need, so views without room for a plot are
    // covered too.
    const int w = static_cast<int>(pick(20, 2000)), h = static_cast<int>(pick(20, 1200));
    viewer::graph::ViewState v;
    viewer::graph::startSeriesView(v, *s, w, h);
    viewer::graph::chooseAxisSteps(v, *s);
    for (int step = 0; step < 10; ++step) {
      switch (pick(0, 4)) {
        case 0:
          // Corners reach five beyond either end and come in any order, so limiting and swapping
          // are tested together.
          viewer::graph::applyZoom(v, *s, static_cast<int>(pick(-5, n + 5)), static_cast<int>(pick(-5, n + 5)), w, h);
          break;
        case 1: viewer::graph::initialView(v, *s, w, h); break;
        case 2: viewer::graph::moveNext(v, *s, w); break;
        case 3: viewer::graph::movePrevious(v, *s, w); break;
        default: viewer::graph::resizeView(v, *s, w, h); break;
      }
      // These checks follow every command, since later ones build on the state left by earlier
      // ones.
      ASSERT_TRUE(viewer::graph::hasVisibleRegion(v, *s));
      ASSERT_GE(v.cursorIndex, v.firstVisible);
      ASSERT_LE(v.cursorIndex, viewer::graph::lastVisible(v));
      const int x = static_cast<int>(pick(-100, w + 100));
      const int p = viewer::graph::pickMeasurement(v, *s, x);
      ASSERT_GE(p, 1);
      ASSERT_LE(p, n);
      const int q = viewer::graph::pickVisibleMeasurement(v, *s, x);
      ASSERT_GE(q, v.firstVisible);
      ASSERT_LE(q, viewer::graph::lastVisible(v));

      const auto labels = viewer::graph::timeAxisLabels(*s, v, v.hScale, v.leftMargin, w - 40);
      for (std::size_t i = 0; i < labels.size(); ++i) {
        ASSERT_LE(labels[i].x, w - 40);
        if (i > 0) {
          ASSERT_GE(labels[i].x, labels[i - 1].x);
        }
      }
      const auto ticks = viewer::graph::activityTicks(v, h - v.bottomMargin, v.vScale);
      ASSERT_LE(ticks.size(), viewer::graph::kMaxActivityTicks);
      // The step line has two points for each visible measurement and one more to close it: 3
      // visible give 7.
      ASSERT_EQ(viewer::graph::stepLine(*s, v, viewer::graph::screenStepLine(v, h)).size(), 2u * v.visibleCount + 1);
    }
  }
}
