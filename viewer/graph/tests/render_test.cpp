#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include "viewer/graph/core/axes.h"
#include "viewer/graph/tests/graph_fixture.h"
#include "viewer/graph/ui/graph_render.h"

using namespace rad;
using namespace rad::viewer::graph;
using rad::test::makeSeries;

namespace {
constexpr int kW = 707, kH = 328;

// Twelve measurements of 300 s (3600 s in all), peak 267: one pixel per Bq/m3.
struct Scene {
  std::unique_ptr<measurement::DecodedSeries> s = makeSeries(
      std::vector<int64_t>(12, 300), {20, 60, 267, 100, 150, 90, 30, 200, 120, 80, 40, 0}, {3, 10, 12, 34, 27});
  viewer::graph::ViewState v;
  viewer::graph::GraphColors c;
  Scene() {
    viewer::graph::startSeriesView(v, *s, kW, kH);
    viewer::graph::chooseAxisSteps(v, *s);
    v.cursorIndex = 5;
  }
  QImage renderScene(bool pending = false) const {
    QImage img(kW, kH, QImage::Format_RGB32);
    img.fill(QColor(255, 0, 255));
    QPainter p(&img);
    viewer::graph::renderGraph(p, img.size(), s.get(), v, c, pending);
    if (!pending) viewer::graph::drawCursorLine(p, img.size(), *s, v, c);
    return img;
  }
  int flatY(int i) const { return 277 - static_cast<int>(s->activity[static_cast<std::size_t>(i)]); }
  int midX(int i) const { return static_cast<int>(viewer::graph::cursorXOf(v, *s, i)); }
};

QColor substringAt(const QImage& img, int x, int y) { return img.pixelColor(x, y); }

// Pixels in a rectangle that differ from a colour.
struct Ink {
  int minX = 1 << 20, maxX = -1, minY = 1 << 20, maxY = -1, count = 0;
};
Ink inkIn(const QImage& img, QRect r, const QColor& background) {
  Ink k;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (img.pixelColor(x, y) != background) {
        k.minX = std::min(k.minX, x);
        k.maxX = std::max(k.maxX, x);
        k.minY = std::min(k.minY, y);
        k.maxY = std::max(k.maxY, y);
        ++k.count;
      }
  return k;
}
}  // namespace

TEST(GraphRender, FrameBackgroundLineAndCursorInTheDefaultColours) {
  Scene sc;
  ASSERT_EQ(sc.v.vScale, 1.0f);
  const QImage img = sc.renderScene();
  const int cx = sc.midX(5);

  for (int x = 65; x <= 701; ++x)
    if (x != cx) {
      ASSERT_EQ(substringAt(img, x, 5), sc.c.axes) << x;
    }
  for (int y = 5; y <= 276; ++y) ASSERT_EQ(substringAt(img, 701, y), sc.c.axes) << y;
  EXPECT_EQ(substringAt(img, 65, 5), sc.c.axes);
  EXPECT_EQ(substringAt(img, 65, 200), sc.c.axes);  // left edge, above the first rise and off the ticks
  // Between the frame's top and the peak level (y 10) only the background.
  for (int x = 66; x <= 700; ++x)
    if (x != cx) {
      ASSERT_EQ(substringAt(img, x, 7), sc.c.background) << x;
    }
  EXPECT_EQ(substringAt(img, 0, 0), sc.c.background);
  EXPECT_EQ(substringAt(img, kW - 1, kH - 1), sc.c.background);

  for (int i : {2, 3, 8}) EXPECT_EQ(substringAt(img, sc.midX(i), sc.flatY(i)), sc.c.graph) << i;
  EXPECT_EQ(substringAt(img, 65, 270), sc.c.graph);  // the rise from the axis at the start

  for (int y = 5; y <= 277; ++y) ASSERT_EQ(substringAt(img, cx, y), sc.c.cursor) << y;
  EXPECT_NE(substringAt(img, cx, 4), sc.c.cursor);
  EXPECT_NE(substringAt(img, cx, 278), sc.c.cursor);

  // No red anywhere: the whole series, nothing clipped.
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) ASSERT_NE(substringAt(img, x, y), kMarkColor) << x << "," << y;
}

TEST(GraphRender, TextsStandWhereTheLayoutPutsThem) {
  Scene sc;
  const QImage img = sc.renderScene();
  const QColor bg = sc.c.background;

  // Time caption: top at 311, left end at 353.
  const Ink caption = inkIn(img, QRect(0, 311, kW, kH - 311), bg);
  ASSERT_GT(caption.count, 0);
  EXPECT_GE(caption.minX, 353);
  EXPECT_LE(caption.minX, 356);
  EXPECT_GE(caption.minY, 311);

  // Rotated caption: from (5, 138) upwards, the top of its cell on the left.
  const Ink rotated = inkIn(img, QRect(0, 0, 30, 277), bg);
  ASSERT_GT(rotated.count, 0);
  EXPECT_GE(rotated.minX, 5);
  EXPECT_LE(rotated.maxX, 5 + 12);
  EXPECT_LE(rotated.maxY, 138);
  EXPECT_GE(rotated.maxY, 130);

  // Activity labels end at x 65 (the frame's own column aside), ticks reach x 60.
  const auto ticks = viewer::graph::activityTicks(sc.v, 277, sc.v.vScale);
  ASSERT_FALSE(ticks.empty());
  for (const viewer::graph::ActivityTick& t : ticks) {
    const int y = static_cast<int>(t.y);
    for (int x = 60; x <= 65; ++x) EXPECT_EQ(substringAt(img, x, y), sc.c.grid) << x << "," << y;
    EXPECT_EQ(substringAt(img, 59, y), bg) << y;
    const Ink label = inkIn(img, QRect(30, y, 35, 14), bg);
    EXPECT_GT(label.count, 0) << y;
    EXPECT_LE(label.maxX, 64);
    EXPECT_GE(label.maxX, 60);
  }

  // Time labels: ticks below the axis at each label x; first lines from y 282.
  const int limit =
      kW - QFontMetrics(viewer::graph::fixedPitchFont(viewer::graph::graphTextFont(viewer::graph::kScreenFontPx)))
               .horizontalAdvance("00 00");
  const auto labels = viewer::graph::timeAxisLabels(*sc.s, sc.v, sc.v.hScale, 65, limit);
  ASSERT_GE(labels.size(), 3u);
  EXPECT_EQ(labels[0].line1, "12:40");  // step 10 minutes for 3600 s
  for (const viewer::graph::TimeLabel& l : labels) {
    const int x = static_cast<int>(l.x);
    for (int y = 278; y <= 282; ++y) EXPECT_EQ(substringAt(img, x, y), sc.c.grid) << x << "," << y;
    const Ink text = inkIn(img, QRect(x - 25, 283, 50, 13), bg);
    EXPECT_GT(text.count, 0) << x;
  }
  // Nothing but ticks between the axis and the label tops.
  for (int x = 66; x < 700; ++x) {
    bool tick = false;
    for (const viewer::graph::TimeLabel& l : labels) tick |= l.x == x;
    if (!tick && x != sc.midX(5)) {
      ASSERT_EQ(substringAt(img, x, 279), bg) << x;
    }
  }
}

TEST(GraphRender, ZoomedRegionStartsRedAndEndsRed) {
  Scene sc;
  viewer::graph::applyZoom(sc.v, *sc.s, 4, 7, kW, kH);
  const QImage img = sc.renderScene();
  EXPECT_EQ(substringAt(img, 65, 276), kMarkColor);
  EXPECT_EQ(substringAt(img, 65, 200), kMarkColor);
  // Measurement 5 (150) is the region's highest: the top of its 267 pixels.
  EXPECT_EQ(substringAt(img, sc.midX(5), 277 - 267), sc.c.graph);
  // The closing step at the right edge, up towards measurement 8's level.
  EXPECT_EQ(substringAt(img, 701, 100), kMarkColor);
  EXPECT_EQ(substringAt(img, 701, 276), sc.c.axes);
}

TEST(GraphRender, DottedGridInTheGridColourWhenOn) {
  Scene sc;
  sc.v.gridOn = -1;
  const QImage img = sc.renderScene();
  const int y = static_cast<int>(viewer::graph::activityTicks(sc.v, 277, sc.v.vScale).front().y);
  int grid = 0, background = 0;
  for (int x = 70; x < 690; ++x) {
    grid += substringAt(img, x, y) == sc.c.grid;
    background += substringAt(img, x, y) == sc.c.background;
  }
  EXPECT_GT(grid, 150);        // dotted: about one pixel in three
  EXPECT_GT(background, 300);  // with gaps
  const int lx = static_cast<int>(viewer::graph::timeAxisLabels(*sc.s, sc.v, sc.v.hScale, 65, kW).front().x);
  int vertical = 0;
  for (int yy = 6; yy < 150; ++yy) vertical += substringAt(img, lx, yy) == sc.c.grid;
  EXPECT_GT(vertical, 30);
  EXPECT_LT(vertical, 144);

  sc.v.gridOn = 0;
  const QImage plain = sc.renderScene();
  int plainGrid = 0;
  for (int x = 70; x < 690; ++x) plainGrid += substringAt(plain, x, y) == sc.c.grid;
  EXPECT_EQ(plainGrid, 0);
}

TEST(GraphRender, ChangedColoursShow) {
  Scene sc;
  sc.c.background = QColor(255, 255, 200);
  sc.c.axes = QColor(10, 20, 30);
  sc.c.graph = QColor(200, 100, 0);
  sc.c.cursor = QColor(255, 0, 128);
  sc.c.grid = QColor(0, 0, 0);
  sc.c.captions = QColor(90, 0, 90);
  const QImage img = sc.renderScene();
  EXPECT_EQ(substringAt(img, 0, 0), sc.c.background);
  EXPECT_EQ(substringAt(img, 701, 100), sc.c.axes);
  EXPECT_EQ(substringAt(img, sc.midX(3), sc.flatY(3)), sc.c.graph);
  EXPECT_EQ(substringAt(img, sc.midX(5), 150), sc.c.cursor);
  EXPECT_EQ(substringAt(img, 60, static_cast<int>(viewer::graph::activityTicks(sc.v, 277, 1.0f).front().y)), sc.c.grid);
  // The captions are drawn in their own colour (antialiased edges aside).
  int captionInk = 0;
  for (int y = 311; y < 325; ++y)
    for (int x = 353; x < 500; ++x) captionInk += substringAt(img, x, y) == sc.c.captions;
  EXPECT_GT(captionInk, 10);
}

TEST(GraphRender, PendingIsSilverAndNoSeriesDrawsNothing) {
  Scene sc;
  const QImage pending = sc.renderScene(true);
  for (QPoint p : {QPoint(0, 0), QPoint(300, 150), QPoint(706, 327)})
    EXPECT_EQ(substringAt(pending, p.x(), p.y()), kPendingColor);

  QImage img(kW, kH, QImage::Format_RGB32);
  img.fill(QColor(255, 0, 255));
  QPainter p(&img);
  viewer::graph::renderGraph(p, img.size(), nullptr, sc.v, sc.c, false);
  measurement::DecodedSeries empty;
  viewer::graph::renderGraph(p, img.size(), &empty, sc.v, sc.c, false);
  p.end();
  EXPECT_EQ(inkIn(img, img.rect(), QColor(255, 0, 255)).count, 0);
}

TEST(GraphRender, DegenerateViewsDrawFrameAndAxesOnly) {
  struct Case {
    std::vector<int64_t> exposures, activities;
  } cases[] = {{{0, 0, 0}, {10, 20, 30}}, {{60, 60}, {0, 0}}, {{60, 60}, {-40, -5}}, {{0}, {0}}};
  for (const Case& c : cases) {
    Scene sc;
    sc.s = makeSeries(c.exposures, c.activities);
    viewer::graph::startSeriesView(sc.v, *sc.s, kW, kH);
    viewer::graph::chooseAxisSteps(sc.v, *sc.s);
    const QImage img = sc.renderScene();
    EXPECT_EQ(substringAt(img, 701, 100), sc.c.axes);
    EXPECT_EQ(substringAt(img, 400, 5), sc.c.axes);
  }
}

TEST(GraphRender, FarOffLevelsStayDrawable) {
  // A huge activity beside a tiny range: the closing step leaves the image far below.
  Scene sc;
  sc.s = makeSeries({60, 60}, {1, -2'000'000'000});
  viewer::graph::startSeriesView(sc.v, *sc.s, kW, kH);
  viewer::graph::applyZoom(sc.v, *sc.s, 1, 1, kW, kH);
  const QImage img = sc.renderScene();
  EXPECT_EQ(substringAt(img, 701, 300), kMarkColor);  // the red step runs down off the area
}

// A repaint of a few columns (a cursor move) must leave exactly the pixels a full
// render leaves there: every column rendered alone, then a two-column region.
TEST(GraphRender, ClippedRenderMatchesTheFullRenderInEveryColumn) {
  struct Case {
    const char* name;
    int zoomFrom, zoomTo;  // 0: the whole series
    bool grid;
  };
  for (const Case& k :
       {Case{"whole", 0, 0, false}, Case{"whole, grid", 0, 0, true}, Case{"zoomed, grid", 3, 9, true}}) {
    SCOPED_TRACE(k.name);
    std::unique_ptr<measurement::DecodedSeries> s = rad::test::makeUniform(400, 97, 5000);
    viewer::graph::ViewState v;
    viewer::graph::startSeriesView(v, *s, kW, kH);
    if (k.zoomFrom) viewer::graph::applyZoom(v, *s, k.zoomFrom * 40, k.zoomTo * 40, kW, kH);
    viewer::graph::chooseAxisSteps(v, *s);
    v.gridOn = k.grid ? -1 : 0;
    const viewer::graph::GraphColors c;
    QImage full(kW, kH, QImage::Format_RGB32);
    {
      QPainter p(&full);
      viewer::graph::renderGraph(p, full.size(), s.get(), v, c, false);
    }
    QImage part(kW, kH, QImage::Format_RGB32);
    part.fill(QColor(255, 0, 255));
    {
      QPainter p(&part);
      for (int x = 0; x < kW; ++x) {
        p.setClipRect(QRect(x, 0, 1, kH));
        viewer::graph::renderGraph(p, part.size(), s.get(), v, c, false);
      }
    }
    for (int x = 0; x < kW; ++x)
      for (int y = 0; y < kH; ++y) ASSERT_EQ(part.pixel(x, y), full.pixel(x, y)) << x << "," << y;

    QImage two(kW, kH, QImage::Format_RGB32);
    two.fill(QColor(255, 0, 255));
    const QRegion region = QRegion(70, 0, 1, kH) + QRegion(kW / 2, 0, 2, kH);
    {
      QPainter p(&two);
      p.setClipRegion(region);
      viewer::graph::renderGraph(p, two.size(), s.get(), v, c, false);
    }
    for (int x = 0; x < kW; ++x)
      for (int y = 0; y < kH; ++y)
        ASSERT_EQ(two.pixel(x, y), region.contains(QPoint(x, y)) ? full.pixel(x, y) : qRgb(255, 0, 255))
            << x << "," << y;
  }
}
