#include "print_table.h"

#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "report_fixture.h"
#include "table_print_layout.h"

namespace rad {
namespace {

QString RunTool(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(30000) || p.exitCode() != 0) return "<" + program + " failed>";
  return QString::fromUtf8(p.readAllStandardOutput());
}

// Blanks collapsed: pdftotext places words by their x, not by counting blanks.
QString Squeeze(QString s) { return s.replace(QRegularExpression("[ \t]+"), " ").trimmed(); }

class PrintTableTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  void Setup(QPrinter& printer, const QString& name) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir_.filePath(name));
  }
  int Pages(const QString& pdf) {
    const QString info = RunTool("pdfinfo", {pdf});
    const auto m = QRegularExpression("Pages:\\s+(\\d+)").match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
  }
  QString PageText(const QString& pdf, int page) {
    const QString n = QString::number(page);
    return RunTool("pdftotext", {"-layout", "-f", n, "-l", n, pdf, "-"});
  }
  QTemporaryDir dir_;
};

TEST_F(PrintTableTest, OneRowOnOnePage) {
  const test::Decoded d = test::ThreeMeasurements();
  QPrinter printer(QPrinter::HighResolution);
  Setup(printer, "one.pdf");
  ASSERT_EQ(PrintTable(printer, MakeReportHeader(*d.index, *d.series), d.table, {2, 2}), TablePrintStatus::Ok);
  const QString pdf = dir_.filePath("one.pdf");
  EXPECT_EQ(Pages(pdf), 1);
  const QStringList lines = PageText(pdf, 1).split('\n', Qt::SkipEmptyParts);
  QStringList squeezed;
  for (const QString& l : lines) squeezed << Squeeze(l);
  squeezed.removeAll(QString());
  EXPECT_EQ(squeezed, (QStringList{"Файл Подвал Ёлка ёж.rad; Серия N 7", "Номер прибора 4711",
                                   "Чувствительность=2.50*10-5 Бк-1 * м3 * c-1", "ЭРОА=40±6 Бк/м3",
                                   "N изм. Время начала Время оконч. Активность, Экспозиция, c", "(Бк/м3)",
                                   "2 5 мар 15:57:29 6 мар 18:37:29 53±8 96000"}));
  // The columns rest on a fixed-width face.
  EXPECT_TRUE(RunTool("pdffonts", {pdf}).contains("LiberationMono")) << RunTool("pdffonts", {pdf}).toStdString();
}

TEST_F(PrintTableTest, LongRangeContinuesWithTheTableHeaderOnly) {
  const test::Decoded d = test::Regular(100, 60);
  const ReportHeader h = MakeReportHeader(*d.index, *d.series);
  QPrinter printer(QPrinter::HighResolution);
  Setup(printer, "long.pdf");
  const TablePrintLayout layout =
      LayoutTablePrint(h, d.table, {1, 100}, printer.height(), PrintLinePitch(PrintFontHeight(printer.logicalDpiY())));
  ASSERT_GE(layout.pages.size(), 3u);
  ASSERT_EQ(PrintTable(printer, h, d.table, {1, 100}), TablePrintStatus::Ok);
  const QString pdf = dir_.filePath("long.pdf");
  ASSERT_EQ(Pages(pdf), static_cast<int>(layout.pages.size()));
  for (std::size_t pg = 0; pg < layout.pages.size(); ++pg) {
    const QString text = Squeeze(PageText(pdf, static_cast<int>(pg) + 1));
    EXPECT_EQ(text.count("Номер прибора"), pg == 0 ? 1 : 0) << pg;
    EXPECT_EQ(text.count("Время начала"), 1) << pg;
    EXPECT_EQ(text.count("(Бк/м3)"), 1) << pg;
    for (const PrintText& t : layout.pages[pg])  // every row on its own page
      EXPECT_TRUE(text.contains(Squeeze(QString::fromStdString(t.text)))) << pg << " " << t.text;
  }
}

TEST_F(PrintTableTest, OrientationIsLeftAsChosen) {
  const test::Decoded d = test::ThreeMeasurements();
  QPrinter printer(QPrinter::HighResolution);
  Setup(printer, "landscape.pdf");
  printer.setPageOrientation(QPageLayout::Landscape);
  ASSERT_EQ(PrintTable(printer, MakeReportHeader(*d.index, *d.series), d.table, {1, 3}), TablePrintStatus::Ok);
  EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
  const auto m = QRegularExpression("Page size:\\s+([\\d.]+) x ([\\d.]+)").match(RunTool("pdfinfo", {dir_.filePath("landscape.pdf")}));
  ASSERT_TRUE(m.hasMatch());
  EXPECT_GT(m.captured(1).toDouble(), m.captured(2).toDouble());
}

TEST_F(PrintTableTest, FailuresAreReported) {
  const test::Decoded d = test::ThreeMeasurements();
  const ReportHeader h = MakeReportHeader(*d.index, *d.series);
  QPrinter nowhere(QPrinter::HighResolution);
  nowhere.setOutputFormat(QPrinter::PdfFormat);
  nowhere.setOutputFileName(dir_.filePath("missing/x.pdf"));
  EXPECT_EQ(PrintTable(nowhere, h, d.table, {1, 3}), TablePrintStatus::StartFailed);

  QPrinter tiny(QPrinter::HighResolution);
  Setup(tiny, "tiny.pdf");
  tiny.setPageSize(QPageSize(QSizeF(30, 30), QPageSize::Millimeter, "tiny"));
  tiny.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
  EXPECT_EQ(PrintTable(tiny, h, d.table, {1, 3}), TablePrintStatus::PageTooSmall);
  EXPECT_FALSE(QFile::exists(dir_.filePath("tiny.pdf")));
  EXPECT_TRUE(QDir(dir_.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
}

}  // namespace
}  // namespace rad
