/*
 * Prints graphs into temporary PDF files and reads them back with the external tools pdftotext and
 * pdfinfo, so that page count, shape and texts are checked on the finished document. PdfPrint
 * supplies the printer and the reading, Series a series with a matching view; reading makes sense
 * only after printGraph has returned. The last test needs no PDF: it draws a grid line into images
 * of several resolutions and counts its dots.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>

#include "viewer/graph/tests/graph_fixture.h"
#include "viewer/graph/ui/graph_print.h"
#include "viewer/graph/ui/graph_render.h"

using namespace rad;
using namespace rad::viewer::graph;
using rad::test::makeSeries;

namespace {
// Returns standard output only. A tool that cannot be started or takes over 30 s gives an empty
// string, so the checks on page count and text fail instead of being skipped.
QString run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(30000)) return {};
  return QString::fromUtf8(p.readAllStandardOutput());
}

// The member order matters: path needs dir, and the printer is destroyed before dir removes the
// folder with the PDF in it.
struct PdfPrint {
  QTemporaryDir dir;
  QString path = dir.filePath("graph.pdf");
  QPrinter printer{QPrinter::HighResolution};
  PdfPrint() {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
  }
  QString printedText() { return run("pdftotext", {"-layout", path, "-"}); }
  QString info() { return run("pdfinfo", {path}); }
  // Width and height of the first page in points.
  QSizeF pageSize() {
    for (const QString& line : info().split('\n'))
      if (line.startsWith("Page size:")) {
        // "Page size: 842 x 595 pts" splits at blanks into words of which number 2 is the width
        // and number 4 the height.
        const QStringList f = line.simplified().split(' ');
        return QSizeF(f[2].toDouble(), f[4].toDouble());
      }
    return {};
  }
  int pages() {
    for (const QString& line : info().split('\n'))
      if (line.startsWith("Pages:")) return line.simplified().split(' ')[1].toInt();
    return -1;
  }
};

struct Series {
  std::unique_ptr<measurement::DecodedSeries> s;
  viewer::graph::ViewState v;
  explicit Series(int n = 30) {
    std::vector<int64_t> e(static_cast<std::size_t>(n), 300), a;
    // Activities spread over 100 to 499 without a random source: 100, 153, 206 and so on, wrapping
    // at i = 8 to 124.
    for (int i = 0; i < n; ++i) a.push_back(100 + (i * 53) % 400);
    s = makeSeries(e, a, {3, 10, 8, 0, 0});
    viewer::graph::startSeriesView(v, *s, 707, 328);
    viewer::graph::chooseAxisSteps(v, *s);
  }
};
}  // namespace

TEST(GraphPrintGraph, WholeSeriesOnOneLandscapePageThenPortrait) {
  Series g;
  PdfPrint pdf;
  ASSERT_EQ(pdf.printer.pageLayout().orientation(), QPageLayout::Portrait);
  EXPECT_EQ(viewer::graph::printGraph(pdf.printer, *g.s, g.v), viewer::graph::PrintStatus::Printed);
  EXPECT_EQ(pdf.printer.pageLayout().orientation(), QPageLayout::Portrait);
  EXPECT_EQ(pdf.pages(), 1);
  const QSizeF page = pdf.pageSize();
  EXPECT_GT(page.width(), page.height());
  const QString text = pdf.printedText();
  EXPECT_TRUE(text.contains("Файл a.rad; Серия N 7")) << text.toStdString();
  EXPECT_FALSE(text.contains("Измерения с"));
  EXPECT_TRUE(text.simplified().contains("время, (час . мин)"));  // the layout squeezes blanks
  EXPECT_TRUE(text.contains("8:30"));                             // a time label
  EXPECT_TRUE(text.contains("120"));                              // an activity label
}

TEST(GraphPrintGraph, ZoomedTitleNamesTheRange) {
  Series g;
  // The bounds are given in reverse; applyZoom puts them in order, as the title and firstVisible
  // show.
  viewer::graph::applyZoom(g.v, *g.s, 25, 10, 707, 328);
  g.v.gridOn = -1;
  PdfPrint pdf;
  pdf.printer.setPageOrientation(QPageLayout::Landscape);
  EXPECT_EQ(viewer::graph::printGraph(pdf.printer, *g.s, g.v), viewer::graph::PrintStatus::Printed);
  // The printer was landscape before the call, so printGraph sets portrait at the end and does not
  // restore the earlier orientation.
  EXPECT_EQ(pdf.printer.pageLayout().orientation(), QPageLayout::Portrait);
  EXPECT_EQ(pdf.pages(), 1);
  EXPECT_TRUE(pdf.printedText().contains("Файл a.rad; Серия N 7. Измерения с 10 по 25"))
      << pdf.printedText().toStdString();
  EXPECT_EQ(g.v.firstVisible, 10);  // printing leaves the view alone
}

TEST(GraphPrintGraph, ZeroSpanAndZeroRangeStillPrintAPage) {
  for (const auto& [exposures, activities] :
       {std::pair<std::vector<int64_t>, std::vector<int64_t>>{{0, 0}, {10, 20}}, {{60, 60}, {0, 0}}}) {
    Series g;
    g.s = makeSeries(exposures, activities);
    // The view still describes the 30 measurements of the replaced series, so it is started again,
    // and the axis steps are chosen from the new view.
    viewer::graph::startSeriesView(g.v, *g.s, 707, 328);
    viewer::graph::chooseAxisSteps(g.v, *g.s);
    PdfPrint pdf;
    EXPECT_EQ(viewer::graph::printGraph(pdf.printer, *g.s, g.v), viewer::graph::PrintStatus::Printed);
    EXPECT_EQ(pdf.pages(), 1);
    EXPECT_TRUE(pdf.printedText().contains("Файл a.rad"));
  }
}

TEST(GraphPrintGraph, FailureIsReportedAndNothingWithoutASeries) {
  Series g;
  QTemporaryDir dir;
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(dir.filePath("missing/folder/graph.pdf"));
  EXPECT_EQ(viewer::graph::printGraph(printer, *g.s, g.v), viewer::graph::PrintStatus::Failed);
  // The page is turned before printing starts, and the return to portrait happens only after a
  // success.
  EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
  EXPECT_EQ(kPrintErrorText, "Ошибка печати");

  measurement::DecodedSeries none;
  PdfPrint pdf;
  EXPECT_EQ(viewer::graph::printGraph(pdf.printer, none, viewer::graph::ViewState{}),
            viewer::graph::PrintStatus::NothingToPrint);
  // An empty series is turned down before the printer is opened, so no file appears.
  EXPECT_FALSE(QFile::exists(pdf.path));
}

// The grid's dots keep the screen's physical spacing on any device: one 96-dpi pixel
// on, two off. At a printer's 1200 dpi a pattern in device dots (6 dots a period)
// prints as a solid line.
TEST(GraphPrintGraph, GridDotsKeepTheirSpacingAtAnyResolution) {
  for (const int dpi : {96, 300, 600, 1200}) {
    SCOPED_TRACE(dpi);
    const int width = dpi == 96 ? 1 : 2;
    QImage image(2400, 8, QImage::Format_RGB32);
    // Qt derives an image's logical dpi from its dots per metre: 96 / 0.0254 rounds to 3780, which
    // reads back as 96.
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    image.fill(Qt::white);
    QPainter p(&image);
    ASSERT_EQ(p.device()->logicalDpiX(), dpi);
    // Qt counts dash lengths in pen widths, so the pen needs the width as well as the dpi to keep
    // the same spacing with a 2-dot line.
    p.setPen(viewer::graph::gridPen(Qt::black, width, p.device()->logicalDpiX()));
    p.drawLine(0, 4, image.width() - 1, 4);
    p.end();
    int dots = 0, inked = 0;
    bool on = false;
    for (int x = 0; x < image.width(); ++x) {
      const bool dark = qGray(image.pixel(x, 4)) < 128;
      inked += dark;
      // Counts where a dark run begins, so a dot several pixels wide counts once and a solid line
      // gives 1.
      if (dark && !on) ++dots;
      on = dark;
    }
    // At 96 dpi this is 3 dots, so 800 periods fit into 2400 pixels; at 1200 dpi it is 37.5 dots
    // and 64 periods.
    const double period = 3.0 * dpi / 96;  // device dots
    EXPECT_NEAR(dots, image.width() / period, 2);
    EXPECT_NEAR(double(inked) / image.width(), 1.0 / 3, 0.1);
  }
}
