#include <gtest/gtest.h>

#include "graph_fixture.h"
#include "plot.h"

using namespace rad;
using rad::test::MakeSeries;

namespace {
constexpr int kH = 328;

// Four measurements of 60 s over 240 px, activities on a 1 px scale.
struct Four {
  std::unique_ptr<DecodedSeries> s = MakeSeries({60, 60, 60, 60}, {100, 50, 200, 80});
  ViewState v;
  Four() { StartSeriesView(v, *s, 240 + 71, kH); }
};

std::vector<bool> Marks(const std::vector<PlotSegment>& segs) {
  std::vector<bool> m;
  for (const PlotSegment& g : segs) m.push_back(g.Marked);
  return m;
}
}  // namespace

TEST(GraphStepLine, WholeSeriesRisesStepsAndReturnsToTheAxis) {
  Four f;
  ASSERT_EQ(f.v.HScale, 1.0f);
  f.v.VScale = 1.0f;
  const auto segs = StepLine(*f.s, f.v, ScreenStepLine(f.v, kH));
  ASSERT_EQ(segs.size(), 9u);
  const PlotSegment expected[] = {
      {65, 277, 65, 177},   {65, 177, 125, 177},  {125, 177, 125, 227}, {125, 227, 185, 227}, {185, 227, 185, 77},
      {185, 77, 245, 77},   {245, 77, 245, 197},  {245, 197, 305, 197}, {305, 197, 305, 277},
  };
  for (std::size_t i = 0; i < segs.size(); ++i) {
    EXPECT_EQ(segs[i].X1, expected[i].X1) << i;
    EXPECT_EQ(segs[i].Y1, expected[i].Y1) << i;
    EXPECT_EQ(segs[i].X2, expected[i].X2) << i;
    EXPECT_EQ(segs[i].Y2, expected[i].Y2) << i;
    EXPECT_FALSE(segs[i].Marked) << i;
  }
}

TEST(GraphStepLine, ZoomedRegionStartsWithARedRiseAndEndsWithARedStep) {
  Four f;
  ApplyZoom(f.v, *f.s, 2, 3, 120 + 71, kH);
  const auto segs = StepLine(*f.s, f.v, ScreenStepLine(f.v, kH));
  EXPECT_EQ(Marks(segs), (std::vector<bool>{true, false, false, false, true}));
  // The closing step goes to the level of the measurement after the region.
  EXPECT_EQ(segs.back().Y2, 277 - RoundHalfEven(80 * static_cast<double>(f.v.VScale)));

  // A region that starts at 1 but ends early: only the closing step is red.
  ApplyZoom(f.v, *f.s, 1, 2, 120 + 71, kH);
  EXPECT_EQ(Marks(StepLine(*f.s, f.v, ScreenStepLine(f.v, kH))),
            (std::vector<bool>{false, false, false, false, true}));
}

TEST(GraphStepLine, LevelsAboveTheRangeAreClippedRedAtTheTop) {
  Four f;
  ApplyZoom(f.v, *f.s, 1, 2, 240 + 71, kH);  // range 100; then show all four on that scale
  f.v.FirstVisible = 1;
  f.v.VisibleCount = 4;
  const auto segs = StepLine(*f.s, f.v, ScreenStepLine(f.v, kH));
  ASSERT_EQ(segs.size(), 9u);
  EXPECT_EQ(segs[5].Y1, 0);  // measurement 3 (200) over a range of 100
  EXPECT_EQ(segs[5].Y2, 0);
  EXPECT_TRUE(segs[5].Marked);
  EXPECT_FALSE(segs[4].Marked);  // the rise to it keeps the graph colour
  EXPECT_FALSE(segs[1].Marked);  // 100 is the top of the range itself
}

TEST(GraphStepLine, ALevelOfExactlyTheTopMarginIsNotMarked) {
  auto s = MakeSeries({60, 60}, {5, 10});
  ViewState v;
  StartSeriesView(v, *s, 120 + 71, kH);
  v.VScale = 1.0f;
  for (const PlotSegment& g : StepLine(*s, v, ScreenStepLine(v, kH))) EXPECT_FALSE(g.Marked);
}

TEST(GraphStepLine, PrintedLineHasNoMarksAndEmptyWithoutARegion) {
  Four f;
  ApplyZoom(f.v, *f.s, 2, 3, 120 + 71, kH);
  for (const PlotSegment& g : StepLine(*f.s, f.v, {100, 1000, 2.0f, 3.0f, false})) EXPECT_FALSE(g.Marked);
  f.v.VisibleCount = 9;  // beyond the series
  EXPECT_TRUE(StepLine(*f.s, f.v, ScreenStepLine(f.v, kH)).empty());
}

TEST(GraphPage, GeometryFromThePageSize) {
  Four f;
  ApplyZoom(f.v, *f.s, 2, 3, 311, kH);  // 120 s, range 200
  const GraphPage p = LayoutGraphPage(3000, 2000, f.v, *f.s);
  EXPECT_EQ(p.M, 120);
  EXPECT_EQ(p.Left, 360);
  EXPECT_EQ(p.N, 100);
  EXPECT_EQ(p.Bottom, 300);
  EXPECT_EQ(p.Tick, 36);
  EXPECT_EQ(p.Hs, static_cast<float>(2520.0 / 120));
  EXPECT_EQ(p.Vs, static_cast<float>(1500.0 / 200));
  EXPECT_EQ(p.AxisY(), 1700);
  EXPECT_EQ(p.FrameRight(), 2880);
  EXPECT_EQ(p.CaptionY(), 1000);
  EXPECT_EQ(p.TimeCaptionX(), 1500);
  EXPECT_EQ(p.TimeCaptionY(), 1900);
  EXPECT_EQ(p.TitleY(), 30);
  EXPECT_EQ(p.LabelY(), 1736);

  const GraphPage odd = LayoutGraphPage(3307, 2339, f.v, *f.s);  // truncations
  EXPECT_EQ(odd.M, 132);
  EXPECT_EQ(odd.N, 116);
  EXPECT_EQ(odd.Tick, 39);
  EXPECT_EQ(odd.TitleY(), 35);  // 34.8
}

TEST(GraphPage, NoScalesForAZeroSpanOrRange) {
  auto s = MakeSeries({0, 0}, {0, 0});
  ViewState v;
  StartSeriesView(v, *s, 707, kH);
  const GraphPage p = LayoutGraphPage(3000, 2000, v, *s);
  EXPECT_EQ(p.Hs, 0.0f);
  EXPECT_EQ(p.Vs, 0.0f);
}

TEST(GraphPage, TitleForTheWholeSeriesAndForAZoom) {
  Four f;
  const GraphPage p = LayoutGraphPage(3000, 2000, f.v, *f.s);
  PrintTitle t = MakePrintTitle(*f.s, f.v);
  EXPECT_TRUE(t.WholeSeries);
  EXPECT_EQ(t.Text, "Файл a.rad; Серия N 7");
  EXPECT_EQ(PrintTitleX(p, t, 801, 801), 1500 - 400);  // 400.5 to even

  ApplyZoom(f.v, *f.s, 2, 3, 311, kH);
  t = MakePrintTitle(*f.s, f.v);
  EXPECT_FALSE(t.WholeSeries);
  EXPECT_EQ(t.Text, "Файл a.rad; Серия N 7. Измерения с 2 по 3");
  EXPECT_EQ(PrintTitleX(p, t, 1300, 800), 1500 - 800);
}
