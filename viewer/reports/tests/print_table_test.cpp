/*
 * Prints measurement tables with printTable into PDF files in a temporary directory, then reads
 * them back with the poppler tools, so page count, text, font and page size are checked in the
 * finished file. A test configures its own QPrinter, calls printTable, checks the returned status
 * and then examines the PDF. The long-range test also computes the layout from the same printer
 * and compares it with the PDF page by page. The last test covers printers that cannot start and
 * paper that is too small. Without poppler installed, the checks that read a PDF fail.
 */
#include "viewer/reports/ui/print_table.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "viewer/reports/core/table_print_layout.h"
#include "viewer/reports/tests/pdf_tools.h"
#include "viewer/reports/tests/report_fixture.h"

namespace rad {
namespace {

using test::runTool;

// Blanks collapsed: pdftotext places words by their x, not by counting blanks.
QString squeeze(QString s) { return s.replace(QRegularExpression("[ \t]+"), " ").trimmed(); }

class PrintTableTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  // Differs from gtest's SetUp by case alone: gtest does not call it, so a test has to, before it
  // prints.
  void setup(QPrinter& printer, const QString& name) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir_.filePath(name));
  }
  // Gives -1 when pdfinfo fails or prints no page count, so a missing PDF cannot pass for one with
  // zero pages.
  int pages(const QString& pdf) {
    const QString info = runTool("pdfinfo", {pdf});
    const auto m = QRegularExpression("Pages:\\s+(\\d+)").match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
  }
  // Pages count from 1. The same number as first and last limits the output to one page, and
  // -layout keeps a table row on one line.
  QString pageText(const QString& pdf, int page) {
    const QString n = QString::number(page);
    return runTool("pdftotext", {"-layout", "-f", n, "-l", n, pdf, "-"});
  }
  QTemporaryDir dir_;
};

TEST_F(PrintTableTest, OneRowOnOnePage) {
  const test::Decoded d = test::threeMeasurements();
  QPrinter printer(QPrinter::HighResolution);
  setup(printer, "one.pdf");
  ASSERT_EQ(
      viewer::reports::printTable(printer, viewer::reports::makeReportHeader(*d.index, *d.series), d.table, {2, 2}),
      viewer::reports::TablePrintStatus::Ok);
  const QString pdf = dir_.filePath("one.pdf");
  EXPECT_EQ(pages(pdf), 1);
  const QStringList lines = pageText(pdf, 1).split('\n', Qt::SkipEmptyParts);
  QStringList squeezed;
  for (const QString& l : lines) squeezed << squeeze(l);
  // pdftotext ends a page with a form feed, which SkipEmptyParts does not take for an empty part;
  // squeeze trims it to nothing and it is dropped here.
  squeezed.removeAll(QString());
  EXPECT_EQ(squeezed, (QStringList{"Файл Подвал Ёлка ёж.rad; Серия N 7", "Номер прибора 4711",
                                   "Чувствительность=2.50*10-5 Бк-1 * м3 * c-1", "ЭРОА=40±6 Бк/м3",
                                   "N изм. Время начала Время оконч. Активность, Экспозиция, c", "(Бк/м3)",
                                   "2 5 мар 15:57:29 6 мар 18:37:29 53±8 96000"}));
  // The columns rest on a fixed-width face.
  EXPECT_TRUE(runTool("pdffonts", {pdf}).contains("LiberationMono")) << runTool("pdffonts", {pdf}).toStdString();
}

TEST_F(PrintTableTest, LongRangeContinuesWithTheTableHeaderOnly) {
  const test::Decoded d = test::regular(100, 60);
  const viewer::reports::ReportHeader h = viewer::reports::makeReportHeader(*d.index, *d.series);
  QPrinter printer(QPrinter::HighResolution);
  setup(printer, "long.pdf");
  // Height and line pitch are read from the configured printer, so setup has to come first; other
  // figures would break the pages at other rows.
  const viewer::reports::TablePrintLayout layout = viewer::reports::layoutTablePrint(
      h, d.table, {1, 100}, printer.height(),
      viewer::reports::printLinePitch(viewer::reports::printFontHeight(printer.logicalDpiY())));
  // Three pages give at least one that is neither first nor last.
  ASSERT_GE(layout.pages.size(), 3u);
  ASSERT_EQ(viewer::reports::printTable(printer, h, d.table, {1, 100}), viewer::reports::TablePrintStatus::Ok);
  const QString pdf = dir_.filePath("long.pdf");
  ASSERT_EQ(pages(pdf), static_cast<int>(layout.pages.size()));
  for (std::size_t pg = 0; pg < layout.pages.size(); ++pg) {
    // The layout counts pages from 0, pdftotext from 1.
    const QString text = squeeze(pageText(pdf, static_cast<int>(pg) + 1));
    EXPECT_EQ(text.count("Номер прибора"), pg == 0 ? 1 : 0) << pg;
    EXPECT_EQ(text.count("Время начала"), 1) << pg;
    EXPECT_EQ(text.count("(Бк/м3)"), 1) << pg;
    for (const viewer::reports::PrintText& t : layout.pages[pg])  // every row on its own page
      EXPECT_TRUE(text.contains(squeeze(QString::fromStdString(t.text)))) << pg << " " << t.text;
  }
}

TEST_F(PrintTableTest, OrientationIsLeftAsChosen) {
  const test::Decoded d = test::threeMeasurements();
  QPrinter printer(QPrinter::HighResolution);
  setup(printer, "landscape.pdf");
  printer.setPageOrientation(QPageLayout::Landscape);
  ASSERT_EQ(
      viewer::reports::printTable(printer, viewer::reports::makeReportHeader(*d.index, *d.series), d.table, {1, 3}),
      viewer::reports::TablePrintStatus::Ok);
  EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
  const auto m = QRegularExpression("Page size:\\s+([\\d.]+) x ([\\d.]+)")
                     .match(runTool("pdfinfo", {dir_.filePath("landscape.pdf")}));
  ASSERT_TRUE(m.hasMatch());
  // pdfinfo gives width before height, in points: A4 on its side is about 842 x 595.
  EXPECT_GT(m.captured(1).toDouble(), m.captured(2).toDouble());
}

TEST_F(PrintTableTest, FailuresAreReported) {
  const test::Decoded d = test::threeMeasurements();
  const viewer::reports::ReportHeader h = viewer::reports::makeReportHeader(*d.index, *d.series);
  QPrinter nowhere(QPrinter::HighResolution);
  nowhere.setOutputFormat(QPrinter::PdfFormat);
  // The folder "missing" is never created, so the output file cannot be opened.
  nowhere.setOutputFileName(dir_.filePath("missing/x.pdf"));
  EXPECT_EQ(viewer::reports::printTable(nowhere, h, d.table, {1, 3}), viewer::reports::TablePrintStatus::StartFailed);

  QPrinter tiny(QPrinter::HighResolution);
  setup(tiny, "tiny.pdf");
  tiny.setPageSize(QPageSize(QSizeF(30, 30), QPageSize::Millimeter, "tiny"));
  tiny.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
  EXPECT_EQ(viewer::reports::printTable(tiny, h, d.table, {1, 3}), viewer::reports::TablePrintStatus::PageTooSmall);
  // The size has to be refused before the printer begins, since beginning creates the file. The
  // next check also catches leftovers under other names, including those of the failed start
  // above.
  EXPECT_FALSE(QFile::exists(dir_.filePath("tiny.pdf")));
  EXPECT_TRUE(QDir(dir_.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
}

}  // namespace
}  // namespace rad
