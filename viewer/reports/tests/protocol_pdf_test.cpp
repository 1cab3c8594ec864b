#include "viewer/reports/ui/protocol_pdf.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>

#include "viewer/graph/ui/graph_render.h"
#include "viewer/reports/tests/pdf_tools.h"
#include "viewer/reports/tests/report_fixture.h"
#include "viewer/reports/text/stats_text.h"

namespace rad {
namespace {

using test::runTool;

QString squeeze(QString s) { return s.replace(QRegularExpression("\\s+"), " ").trimmed(); }

class ProtocolPdfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    viewer::graph::installGraphFonts();
  }
  QString write(const QString& name, const QByteArray& bytes) {
    const QString path = dir_.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
  static int pages(const QString& pdf) {
    const auto m = QRegularExpression("Pages:\\s+(\\d+)").match(runTool("pdfinfo", {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
  }
  static QString text(const QString& pdf, int first = 1, int last = 0) {
    QStringList args{"-f", QString::number(first)};
    if (last > 0) args << "-l" << QString::number(last);
    return runTool("pdftotext", args << pdf << "-");
  }
  static viewer::reports::ProtocolFacts facts(const test::Decoded& d, const viewer::reports::MeasRange& r,
                                              const viewer::reports::StatsSettings& settings = {}) {
    viewer::reports::ProtocolFacts f;
    f.fields[viewer::reports::kLabName] = "Лаборатория «Зелёный дом»";
    f.fields[viewer::reports::kObject] = "Томск, пр. Ленина, 36";
    f.fields[viewer::reports::kRoom] = "Подвал, к. 4";
    f.fields[viewer::reports::kOperator] = "Петров П. П.";
    f.fields[viewer::reports::kNote] = "Окна закрыты двое суток";
    f.number = "7";
    f.instrumentNumber = d.index->instrumentNumber;
    f.sensitivity = d.index->sensitivity;
    f.seriesTitle = d.series->seriesTitle;
    f.fileName = "Подвал Ёлка ёж.rad";
    f.sha256 = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    f.program = "radplot 9.9";
    f.issueDate = "01.02.2027";
    f.stats = viewer::reports::rangeStatistics(*d.series, r, settings);
    return f;
  }
  QTemporaryDir dir_;
};

TEST_F(ProtocolPdfTest, EveryFieldNumberAndVerdictIsInTheText) {
  const test::Decoded d = test::threeMeasurements();
  viewer::reports::StatsSettings settings;
  settings.levels = {{viewer::reports::LevelKind::Eroa, 100},
                     {viewer::reports::LevelKind::Eroa, 30},
                     {viewer::reports::LevelKind::Activity, 85}};
  const viewer::reports::ProtocolFacts f = facts(d, {1, 3}, settings);
  const QString pdf =
      write("p.pdf", viewer::reports::renderProtocolPdf(f, *d.series, d.table,
                                                        viewer::reports::makeReportHeader(*d.index, *d.series)));
  const QString all = squeeze(text(pdf));
  for (const std::string& field : f.fields) EXPECT_TRUE(all.contains(QString::fromStdString(field))) << field;
  // 80 ± 14.51 Bq/m³ (worked out in the statistics' tests), ЭРОА 40 ± 7.26.
  for (const char* want : {"Протокол измерений объёмной активности радона",
                           "номер 4711",
                           "чувствительность 2.50",
                           "Файл Подвал Ёлка ёж.rad; Серия N 7",
                           "5 мар 2003 07:04:09",
                           "7 мар 2003 12:24:09",
                           "(192000 с)",
                           "Средняя ОА: 80 Бк/м3",
                           "Минимум: 53 Бк/м3",
                           "Максимум: 160 Бк/м3",
                           "Отсчёты N: 384",
                           "U = ОА × √(δприб² + (2/√N)²)",
                           "ОА: 80±15 Бк/м3",
                           "ЭРОА = 0.50 × ОА: 40±7 Бк/м3",
                           "Уровень ЭРОА 100 Бк/м3: ниже уровня",
                           "Уровень ЭРОА 30 Бк/м3: выше уровня",
                           "Уровень ОА 85 Бк/м3: не установлено: уровень внутри интервала неопределённости",
                           "Файл измерений: Подвал Ёлка ёж.rad",
                           "SHA-256: 0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef",
                           "Программа: radplot 9.9",
                           "Дата выдачи протокола: 01.02.2027",
                           "Протокол составил",
                           "Проверил",
                           "стр. 1 из 3",
                           "стр. 2 из 3",
                           "стр. 3 из 3",
                           "53±8",
                           "96000"})
    EXPECT_TRUE(all.contains(QString::fromUtf8(want))) << want << "\n" << all.toStdString();
  // N = 384: the counting part (10.2 %) is below the instrument's, so no advice to measure longer.
  EXPECT_FALSE(all.contains(QString::fromUtf8(viewer::reports::kLongerMeasurementText)));

  // One measurement: the counting part (17.7 %) outweighs 15 %, and the protocol says so.
  settings.levels = {{viewer::reports::LevelKind::Activity, 160}};
  const QString one =
      write("one.pdf", viewer::reports::renderProtocolPdf(facts(d, {1, 1}, settings), *d.series, d.table,
                                                          viewer::reports::makeReportHeader(*d.index, *d.series)));
  EXPECT_TRUE(squeeze(text(one)).contains(QString::fromUtf8(viewer::reports::kLongerMeasurementText)));
  // The table page states the range's ЭРОА (80 × 0.5 and its U), not the series' 40±6
  // that the ordinary printout shows; the summary's figures agree with it.
  const QString tablePage = squeeze(text(one, 3, 3));
  EXPECT_FALSE(tablePage.contains(QString::fromUtf8("ЭРОА="))) << tablePage.toStdString();
  const viewer::reports::RangeStats& st = facts(d, {1, 1}, settings).stats;
  const QString eroa = QString::fromUtf8("ЭРОА измерений 1 … 1: %1±%2 Бк/м3")
                           .arg(std::nearbyint(st.eroa))
                           .arg(std::nearbyint(st.eroaExpanded));
  EXPECT_TRUE(tablePage.contains(eroa)) << eroa.toStdString() << "\n" << tablePage.toStdString();
  EXPECT_TRUE(squeeze(text(one, 1, 1))
                  .contains(QString::fromUtf8("ЭРОА = 0.50 × ОА: %1±%2 Бк/м3")
                                .arg(std::nearbyint(st.eroa))
                                .arg(std::nearbyint(st.eroaExpanded))));
}

TEST_F(ProtocolPdfTest, DamagedMeasurementsAreMarkedInTheTable) {
  test::FileBuilder fb(12, 1000);
  fb.block(3, 4, {{1, 1, 0, 0, 0}, {1, 1, 1, 0, 0}, {1, 32, 2, 0, 0}, {1, 1, 3, 0, 0}, {1, 1, 4, 0, 0}});
  const test::Decoded d = test::decodeBytes(fb.bytes, "/tmp/damaged.rad");
  const QString pdf =
      write("d.pdf", viewer::reports::renderProtocolPdf(facts(d, {1, 4}), *d.series, d.table,
                                                        viewer::reports::makeReportHeader(*d.index, *d.series)));
  ASSERT_EQ(pages(pdf), 3);
  const QString table = runTool("pdftotext", {"-layout", "-f", "3", "-l", "3", pdf, "-"});
  QStringList marked;
  for (const QString& line : table.split('\n'))
    if (squeeze(line).endsWith(" *")) marked << squeeze(line);
  EXPECT_EQ(marked, QStringList{QString::fromUtf8("2 1 янв 01:00:00 32 янв 02:00:00 не определено 0 *")})
      << table.toStdString();
  EXPECT_TRUE(squeeze(table).contains(QString::fromUtf8(viewer::reports::kDamagedLegend)));
  EXPECT_TRUE(squeeze(text(pdf, 1, 1)).contains(QString::fromUtf8("Повреждённые измерения: 2 (в таблице отмечены *)")));
}

TEST_F(ProtocolPdfTest, PageCountFollowsTheTableLength) {
  // A4 less 12 mm top and bottom at 300 dpi is 3224 px, less the 67 px strip of the
  // footer: 3157. 12-point lines are 75 px apart and a row must end above the strip;
  // page 1 of the table starts its rows at 10 lines (750), later pages at 4 (300): 32
  // rows, then 38 a page. The end mark needs about 80 px under the last row: after row
  // 31 (ending at 3058) it fits, after row 32 (3133) it takes a page of its own.
  const test::Decoded d = test::regular(120, 600);
  struct Case {
    int rows;
    int pages;
  };
  for (const Case c :
       {Case{1, 3}, Case{31, 3}, Case{32, 4}, Case{33, 4}, Case{69, 4}, Case{70, 5}, Case{71, 5}, Case{120, 6}}) {
    const viewer::reports::ProtocolFacts f = facts(d, {1, c.rows});
    const QString pdf = write(QString("n%1.pdf").arg(c.rows),
                              viewer::reports::renderProtocolPdf(
                                  f, *d.series, d.table, viewer::reports::makeReportHeader(*d.index, *d.series)));
    EXPECT_EQ(pages(pdf), c.pages) << c.rows;
    // The end mark stands on the last page, and it says which page of how many it is.
    const QString last = squeeze(text(pdf, c.pages, c.pages));
    EXPECT_TRUE(last.contains(QString::fromUtf8("Конец протокола № 7"))) << c.rows << ": " << last.toStdString();
    EXPECT_TRUE(last.contains(QString::fromUtf8("стр. %1 из %1").arg(c.pages))) << last.toStdString();
  }
}

}  // namespace
}  // namespace rad
