/*
 * Checks that a graph exported as PNG, SVG or PDF is the graph the user sees. Each test builds the
 * same zoomed scene and passes its series, view and colours to renderGraphPicture, then reads the
 * returned bytes back. The PNG is compared pixel by pixel with a grab of the live widget, the
 * SVG's polylines with the segments stepLine computes, and the PDF by its page count and page
 * size. The picture's size must equal the one the view was scaled for, or the comparisons mean
 * nothing.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTest>
#include <QXmlStreamReader>

#include "viewer/graph/core/plot.h"
#include "viewer/graph/tests/graph_fixture.h"
#include "viewer/graph/ui/graph_export.h"
#include "viewer/graph/ui/graph_widget.h"

using namespace rad;
using namespace rad::viewer::graph;
using rad::test::makeSeries;

namespace {
constexpr int kW = 707, kH = 328;

// A zoomed view with the grid on and colours of the user's own: what "as shown" must keep.
struct Scene {
  std::unique_ptr<measurement::DecodedSeries> s =
      makeSeries(std::vector<int64_t>(12, 300), {20, 60, 267, 100, 150, 90, 30, 200, 120, 80, 40, 10});
  viewer::graph::ViewState v;
  viewer::graph::GraphColors c;
  Scene() {
    // The view is first fitted to the whole series at this size and then narrowed to measurements
    // 3 to 9.
    viewer::graph::startSeriesView(v, *s, kW, kH);
    viewer::graph::chooseAxisSteps(v, *s);
    viewer::graph::applyZoom(v, *s, 3, 9, kW, kH);
    v.gridOn = -1;
    c.background = QColor(255, 255, 224);
    c.graph = QColor(128, 0, 64);
    c.grid = QColor(0, 96, 0);
  }
};
}  // namespace

TEST(GraphExport, PngIsTheWidgetsPictureWithoutTheCursor) {
  Scene sc;
  viewer::graph::GraphWidget box;
  box.resize(kW, kH);
  box.setColorSource([&] { return sc.c; });
  // The widget gets plain pointers to the series and the view, and its colour source refers to the
  // scene; the scene is declared first so that it outlives the widget.
  box.setSeries(sc.s.get(), &sc.v);
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  const QImage shown = box.grab().toImage().convertToFormat(QImage::Format_RGB32);

  const QByteArray png =
      viewer::graph::renderGraphPicture(viewer::graph::PictureFormat::Png, QSize(kW, kH), *sc.s, sc.v, sc.c);
  ASSERT_TRUE(png.startsWith("\x89PNG"));
  const QImage saved = QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(saved.size(), shown.size());

  // The cursor line is the window's pointer, not part of the graph: its column alone may differ.
  int differing = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (x != box.cursorX() && saved.pixel(x, y) != shown.pixel(x, y)) ++differing;
  EXPECT_EQ(differing, 0);
  // Row 2 lies above the plot, so this pixel shows that the user's background colour was really
  // used.
  EXPECT_EQ(saved.pixelColor(kW / 2, 2), sc.c.background);
}

TEST(GraphExport, SvgHoldsTheStepLinesPointsInOrder) {
  Scene sc;
  const QByteArray svg =
      viewer::graph::renderGraphPicture(viewer::graph::PictureFormat::Svg, QSize(kW, kH), *sc.s, sc.v, sc.c);
  QXmlStreamReader xml(svg);
  QList<QList<QPoint>> lines;  // every polyline, in document order
  QSize viewBox;
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    if (xml.name() == u"svg") {
      const QStringList box = xml.attributes().value("viewBox").toString().split(' ');
      // A missing or malformed viewBox leaves the size invalid, so the comparison after the loop
      // fails.
      if (box.size() == 4) viewBox = QSize(box[2].toInt(), box[3].toInt());
    } else if (xml.name() == u"polyline") {
      QList<QPoint> points;
      for (const QString& pair : xml.attributes().value("points").toString().split(' ', Qt::SkipEmptyParts)) {
        const QStringList xy = pair.split(',');
        points.append(QPoint(qRound(xy.value(0).toDouble()), qRound(xy.value(1).toDouble())));
      }
      lines.append(points);
    }
  }
  // The reader also counts as being at its end after an error, so without this check a broken
  // document would pass for a short one.
  ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  EXPECT_EQ(viewBox, QSize(kW, kH));

  const std::vector<viewer::graph::PlotSegment> step =
      viewer::graph::stepLine(*sc.s, sc.v, viewer::graph::screenStepLine(sc.v, kH));
  // Guards the match below: with no segments, zero found would equal zero expected.
  ASSERT_GT(step.size(), 10u);
  // The step line's segments follow each other among the picture's lines.
  std::size_t found = 0;
  // Frame, grid and other lines may stand between the segments. Polylines A, grid, B against
  // segments A, B take the count through 1, 1, 2; a segment missing or out of order leaves it
  // short.
  for (const QList<QPoint>& l : lines) {
    if (found == step.size()) break;
    const viewer::graph::PlotSegment& seg = step[found];
    if (l == QList<QPoint>{QPoint(int(seg.x1), int(seg.y1)), QPoint(int(seg.x2), int(seg.y2))}) ++found;
  }
  EXPECT_EQ(found, step.size());
}

TEST(GraphExport, PdfIsOnePageOfTheGraphsSize) {
  Scene sc;
  const QByteArray pdf =
      viewer::graph::renderGraphPicture(viewer::graph::PictureFormat::Pdf, QSize(kW, kH), *sc.s, sc.v, sc.c);
  ASSERT_TRUE(pdf.startsWith("%PDF-"));
  const QString text = QString::fromLatin1(pdf);
  // The word boundary keeps the page tree's /Pages entry from being counted as a page.
  EXPECT_EQ(text.count(QRegularExpression("/Type\\s*/Page\\b")), 1);
  // 96 pixels an inch: 707 x 328 pixels are 530.25 x 246 points.
  const QRegularExpressionMatch box =
      QRegularExpression("/MediaBox\\s*\\[\\s*0\\s+0\\s+([\\d.]+)\\s+([\\d.]+)").match(text);
  ASSERT_TRUE(box.hasMatch());
  EXPECT_NEAR(box.captured(1).toDouble(), 530.25, 0.5);
  EXPECT_NEAR(box.captured(2).toDouble(), 246.0, 0.5);
}

TEST(GraphExport, EmptySizeGivesNoPicture) {
  Scene sc;
  // Only the width is zero: one empty dimension is enough for an empty result in each format.
  for (viewer::graph::PictureFormat f :
       {viewer::graph::PictureFormat::Png, viewer::graph::PictureFormat::Svg, viewer::graph::PictureFormat::Pdf})
    EXPECT_TRUE(viewer::graph::renderGraphPicture(f, QSize(0, kH), *sc.s, sc.v, sc.c).isEmpty());
}
