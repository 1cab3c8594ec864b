/*
 * Checks the numbers behind the graph's step line, the printed page layout and the print title,
 * without painting anything. The tests build a small series, let startSeriesView fill a ViewState,
 * may narrow it with applyZoom, and pass both to the function under test. Fields set by hand, such
 * as vScale, have to come after those two calls, which compute the scales and the visible range
 * themselves.
 */
#include <gtest/gtest.h>

#include "viewer/graph/core/plot.h"
#include "viewer/graph/tests/graph_fixture.h"
#include "viewer/graph/text/graph_text.h"

using namespace rad;
using namespace rad::viewer::graph;
using rad::test::makeSeries;

namespace {
// At this height the time axis lies at y 277 and the top of the range 267 pixels above it, at y
// 10.
constexpr int kH = 328;

// Four measurements of 60 s over 240 px, activities on a 1 px scale.
struct Four {
  std::unique_ptr<measurement::DecodedSeries> s = makeSeries({60, 60, 60, 60}, {100, 50, 200, 80});
  viewer::graph::ViewState v;
  // The 71 extra pixels are the side margins: the line runs from x 65 to x 305 in a width of 311.
  // That leaves 240 pixels for 240 s, hence hScale 1.
  Four() { viewer::graph::startSeriesView(v, *s, 240 + 71, kH); }
};

std::vector<bool> marks(const std::vector<viewer::graph::PlotSegment>& segs) {
  std::vector<bool> m;
  for (const viewer::graph::PlotSegment& g : segs) m.push_back(g.marked);
  return m;
}
}  // namespace

TEST(GraphStepLine, WholeSeriesRisesStepsAndReturnsToTheAxis) {
  Four f;
  ASSERT_EQ(f.v.hScale, 1.0f);
  f.v.vScale = 1.0f;
  const auto segs = viewer::graph::stepLine(*f.s, f.v, viewer::graph::screenStepLine(f.v, kH));
  // n measurements give 2n + 1 segments: the rise, n levels, n - 1 steps between them and the
  // return. Level k therefore has index 2k - 1.
  ASSERT_EQ(segs.size(), 9u);
  const viewer::graph::PlotSegment expected[] = {
      {65, 277, 65, 177}, {65, 177, 125, 177}, {125, 177, 125, 227}, {125, 227, 185, 227}, {185, 227, 185, 77},
      {185, 77, 245, 77}, {245, 77, 245, 197}, {245, 197, 305, 197}, {305, 197, 305, 277},
  };
  for (std::size_t i = 0; i < segs.size(); ++i) {
    EXPECT_EQ(segs[i].x1, expected[i].x1) << i;
    EXPECT_EQ(segs[i].y1, expected[i].y1) << i;
    EXPECT_EQ(segs[i].x2, expected[i].x2) << i;
    EXPECT_EQ(segs[i].y2, expected[i].y2) << i;
    EXPECT_FALSE(segs[i].marked) << i;
  }
}

// A series decoded where a longer one was before still closes on the axis: nothing
// of the longer series shows after its last measurement.
TEST(GraphStepLine, ASeriesDecodedOverALongerOneClosesOnTheAxis) {
  test::FileBuilder f(1, 1000);
  f.block(1, 5, {{3, 1, 10, 0, 0}, {3, 1, 10, 1, 0}, {3, 1, 10, 2, 0}, {3, 1, 10, 3, 0}});
  f.block(2, 5, {{3, 2, 10, 0, 0}, {3, 2, 10, 1, 0}});
  auto index = std::make_unique<measurement::SeriesIndex>();
  measurement::parseSeriesIndex(f.bytes.data(), f.bytes.size(), *index);
  auto s = std::make_unique<measurement::DecodedSeries>();
  ASSERT_EQ(viewer::data::decodeSeries(*index, 1, "a.rad", *s).status, measurement::DecodeStatus::Ok);
  // Both decodes write into the same object, so values of series 1 could remain behind the last
  // measurement of series 2.
  ASSERT_EQ(viewer::data::decodeSeries(*index, 2, "a.rad", *s).status, measurement::DecodeStatus::Ok);
  viewer::graph::ViewState v;
  viewer::graph::startSeriesView(v, *s, 707, kH);
  const auto segs = viewer::graph::stepLine(*s, v, viewer::graph::screenStepLine(v, kH));
  ASSERT_EQ(segs.size(), 3u);  // rise, level, back down
  EXPECT_EQ(segs.back().y2, kH - v.bottomMargin);
  EXPECT_FALSE(segs.back().marked);
}

TEST(GraphStepLine, ZoomedRegionStartsWithARedRiseAndEndsWithARedStep) {
  Four f;
  // An end is red where the series goes on outside the region: here measurement 1 lies before it
  // and measurement 4 after it.
  viewer::graph::applyZoom(f.v, *f.s, 2, 3, 120 + 71, kH);
  const auto segs = viewer::graph::stepLine(*f.s, f.v, viewer::graph::screenStepLine(f.v, kH));
  EXPECT_EQ(marks(segs), (std::vector<bool>{true, false, false, false, true}));
  // The closing step goes to the level of the measurement after the region.
  // 267 pixels for a range of 200: 80 is 106.8 pixels high.
  EXPECT_EQ(segs.back().y2, 277 - 107);

  // A region that starts at 1 but ends early: only the closing step is red.
  viewer::graph::applyZoom(f.v, *f.s, 1, 2, 120 + 71, kH);
  EXPECT_EQ(marks(viewer::graph::stepLine(*f.s, f.v, viewer::graph::screenStepLine(f.v, kH))),
            (std::vector<bool>{false, false, false, false, true}));
}

TEST(GraphStepLine, LevelsAboveTheRangeAreClippedRedAtTheTop) {
  Four f;
  viewer::graph::applyZoom(f.v, *f.s, 1, 2, 240 + 71, kH);  // range 100; then show all four on that scale
  f.v.firstVisible = 1;
  f.v.visibleCount = 4;
  // The zoom to 1..2 left a scale of 2.67, so 200 would be 534 pixels high and is held at y 0,
  // while 100 reaches y 10 and fits.
  const auto segs = viewer::graph::stepLine(*f.s, f.v, viewer::graph::screenStepLine(f.v, kH));
  ASSERT_EQ(segs.size(), 9u);
  EXPECT_EQ(segs[5].y1, 0);  // measurement 3 (200) over a range of 100
  EXPECT_EQ(segs[5].y2, 0);
  EXPECT_TRUE(segs[5].marked);
  EXPECT_FALSE(segs[4].marked);  // the rise to it keeps the graph colour
  EXPECT_FALSE(segs[1].marked);  // 100 is the top of the range itself
}

TEST(GraphStepLine, ALevelOfExactlyTheTopMarginIsNotMarked) {
  auto s = makeSeries({60, 60}, {5, 10});
  viewer::graph::ViewState v;
  viewer::graph::startSeriesView(v, *s, 120 + 71, kH);
  v.vScale = 1.0f;
  for (const viewer::graph::PlotSegment& g : viewer::graph::stepLine(*s, v, viewer::graph::screenStepLine(v, kH)))
    EXPECT_FALSE(g.marked);
}

TEST(GraphStepLine, PrintedLineHasNoMarksAndEmptyWithoutARegion) {
  Four f;
  viewer::graph::applyZoom(f.v, *f.s, 2, 3, 120 + 71, kH);
  for (const viewer::graph::PlotSegment& g : viewer::graph::stepLine(*f.s, f.v, {100, 1000, 2.0f, 3.0f, false}))
    EXPECT_FALSE(g.marked);
  // firstVisible is still 2, so nine measurements would run to 10 in a series of 4; the result is
  // no line, not a shortened one.
  f.v.visibleCount = 9;  // beyond the series
  EXPECT_TRUE(viewer::graph::stepLine(*f.s, f.v, viewer::graph::screenStepLine(f.v, kH)).empty());
}

TEST(GraphPage, GeometryFromThePageSize) {
  Four f;
  viewer::graph::applyZoom(f.v, *f.s, 2, 3, 311, kH);  // 120 s, range 200
  const viewer::graph::GraphPage p = viewer::graph::layoutGraphPage(3000, 2000, f.v, *f.s);
  EXPECT_EQ(p.rightMargin, 120);
  EXPECT_EQ(p.left, 360);
  EXPECT_EQ(p.frameTop, 100);
  EXPECT_EQ(p.bottom, 300);
  EXPECT_EQ(p.tick, 36);
  // The width left between the margins is 3000 - 360 - 120 = 2520 dots. The peak gets 1500 dots
  // above the axis at 1700, which ends it 100 dots below the frame's top.
  EXPECT_EQ(p.hScale, static_cast<float>(2520.0 / 120));
  EXPECT_EQ(p.vScale, static_cast<float>(1500.0 / 200));
  EXPECT_EQ(p.axisY(), 1700);
  EXPECT_EQ(p.frameRight(), 2880);
  EXPECT_EQ(p.captionY(), 1000);
  EXPECT_EQ(p.timeCaptionX(), 1500);
  EXPECT_EQ(p.timeCaptionY(), 1900);
  EXPECT_EQ(p.titleY(), 30);
  EXPECT_EQ(p.labelY(), 1736);

  const viewer::graph::GraphPage odd = viewer::graph::layoutGraphPage(3307, 2339, f.v, *f.s);  // truncations
  EXPECT_EQ(odd.rightMargin, 132);
  EXPECT_EQ(odd.frameTop, 116);
  EXPECT_EQ(odd.tick, 39);
  // Margins are cut to whole dots (5% of 2339 is 116.95, giving 116), but the title is rounded:
  // 0.3 of 116 gives 35.
  EXPECT_EQ(odd.titleY(), 35);  // 34.8
}

TEST(GraphPage, NoScalesForAZeroSpanOrRange) {
  auto s = makeSeries({0, 0}, {0, 0});
  viewer::graph::ViewState v;
  viewer::graph::startSeriesView(v, *s, 707, kH);
  const viewer::graph::GraphPage p = viewer::graph::layoutGraphPage(3000, 2000, v, *s);
  // The time span and the range are divisors of the scales, so a zero in either has to give scale
  // 0, not infinity.
  EXPECT_EQ(p.hScale, 0.0f);
  EXPECT_EQ(p.vScale, 0.0f);
}

TEST(GraphPage, TitleForTheWholeSeriesAndForAZoom) {
  Four f;
  const viewer::graph::GraphPage p = viewer::graph::layoutGraphPage(3000, 2000, f.v, *f.s);
  viewer::graph::PrintTitle t = viewer::graph::makePrintTitle(*f.s, f.v);
  EXPECT_TRUE(t.wholeSeries);
  EXPECT_EQ(t.text, "Файл a.rad; Серия N 7");
  EXPECT_EQ(viewer::graph::printTitleX(p, t, 801, 801), 1500 - 400);  // 400.5 to even

  viewer::graph::applyZoom(f.v, *f.s, 2, 3, 311, kH);
  t = viewer::graph::makePrintTitle(*f.s, f.v);
  EXPECT_FALSE(t.wholeSeries);
  EXPECT_EQ(t.text, "Файл a.rad; Серия N 7. Измерения с 2 по 3");
  // A zoomed title moves left of the centre by the whole last argument, 800, where the
  // whole-series title moves by half a width.
  EXPECT_EQ(viewer::graph::printTitleX(p, t, 1300, 800), 1500 - 800);
}
