#include "viewer/reports/ui/protocol_pdf.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>

#include "viewer/graph/ui/graph_render.h"
#include "viewer/reports/tests/damaged_edges.h"
#include "viewer/reports/tests/pdf_tools.h"
#include "viewer/reports/tests/report_fixture.h"
#include "viewer/reports/text/stats_text.h"

namespace rad {
namespace {

using test::control;
using test::runTool;

// Line breaks and form feeds become blanks too, so a phrase wrapped over two lines is still found.
// Page breaks vanish with them, so a check tied to one page has to extract that page alone.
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
  settings.levels = {control(viewer::reports::LevelKind::Eroa, 100),
                     control(viewer::reports::LevelKind::Eroa, 30),
                     control(viewer::reports::LevelKind::Activity, 85),
                     {viewer::reports::LevelKind::Eroa, 100, viewer::reports::LevelPurpose::Norm}};
  settings.instrumentSource = "свидетельство о поверке № 123";
  settings.eroaFactorSource = "методика лаборатории";
  const viewer::reports::ProtocolFacts f = facts(d, {1, 3}, settings);
  const QString pdf =
      write("p.pdf", viewer::reports::renderProtocolPdf(f, *d.series, d.table,
                                                        viewer::reports::makeReportHeader(*d.index, *d.series)));
  const QString all = squeeze(text(pdf));
  for (const std::string& field : f.fields) EXPECT_TRUE(all.contains(QString::fromStdString(field))) << field;
  // 80 ± 14.514 Bq/m³ (worked out in the statistics' tests), ЭРОА 40 ± 7.257: U to two
  // figures, the value to the same place, decimal commas.
  for (const char* want :
       {"Протокол измерений объёмной активности радона",
        "номер 4711",
        "чувствительность 2,50 · 10⁻⁵ м³·Бк⁻¹·с⁻¹",
        "Файл Подвал Ёлка ёж.rad; Серия N 7",
        "5 мар 2003 07:04:09",
        "7 мар 2003 12:24:09",
        "(192000 с)",
        "Средняя ОА: 80 Бк/м³",
        "Минимум: 53 Бк/м³",
        "Максимум: 160 Бк/м³",
        "Отсчёты N: 384",
        "15 % — расширенная неопределённость, P = 0,95",
        "источник: свидетельство о поверке № 123",
        "U — расширенная неопределённость, k = 2, P ≈ 0,95",
        "ОА за период измерений: 80 ± 15 Бк/м³",
        "F: 0,5 (принят; источник: методика лаборатории); неопределённость F не задана и не учтена",
        "Расчётная ЭРОА за период измерений при принятом F = 0,5: 40,0 ± 7,3 Бк/м³",
        "Торон: не измерялся",
        "Правило принятия решения: приёмка с защитной полосой, равной U (ГОСТ ISO/IEC 17025-2019, п. "
        "7.1.3, 7.8.6)",
        "Контрольный уровень ЭРОА 100 Бк/м³: соответствует: ЭРОА за период измерений 40,0 + 7,3 = "
        "47,3 ≤ 100",
        "Контрольный уровень ЭРОА 30 Бк/м³: не соответствует: ЭРОА за период измерений 40,0 − 7,3 = "
        "32,7 > 30",
        "Контрольный уровень ОА 85 Бк/м³: не определено: ОА за период измерений 80 − 15 = 65 ≤ 85 < "
        "80 + 15 = 95",
        "Норматив ЭРОА 100 Бк/м³ (среднегодовая ЭРОА): заключение не выносится",
        "Файл измерений: Подвал Ёлка ёж.rad",
        "SHA-256: 0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef",
        "Программа: radplot 9.9",
        "Дата выдачи протокола: 01.02.2027",
        "Протокол составил",
        "Проверил",
        "53±8",
        "96000"})
    EXPECT_TRUE(all.contains(QString::fromUtf8(want))) << want << "\n" << all.toStdString();
  // The summary, the graph on the page after it, the table on the last.
  const int m = pages(pdf);
  ASSERT_EQ(m, test::graphPageOf(pdf) + 1);
  for (int n = 1; n <= m; ++n)
    EXPECT_TRUE(squeeze(text(pdf, n, n)).contains(QString::fromUtf8("стр. %1 из %2").arg(n).arg(m))) << n;
  // N = 384: the instrument's 7.5 % alone is wider than the 5 of 80 left to ОА 85.
  EXPECT_FALSE(all.contains(QString::fromUtf8(viewer::reports::kLongerMeasurementText)));
  EXPECT_TRUE(all.contains(QString::fromUtf8(viewer::reports::kNoLengthDecidesText)));

  // One measurement, ОА 160 ± 37.09 against 197: 130 counts would decide (worked out in
  // the statistics' tests), and the protocol says so.
  settings.levels = {control(viewer::reports::LevelKind::Activity, 197)};
  const QString one =
      write("one.pdf", viewer::reports::renderProtocolPdf(facts(d, {1, 1}, settings), *d.series, d.table,
                                                          viewer::reports::makeReportHeader(*d.index, *d.series)));
  EXPECT_TRUE(
      squeeze(text(one)).contains(QString::fromUtf8("более длительное измерение может решить: при той же "
                                                    "средней нужно не менее 130 отсчётов (сейчас 128)")));
  // The table page states the range's ЭРОА, 80 ± 18.55, not the series' 40±6 that the
  // ordinary printout shows, and says what its own ± are; the summary agrees.
  const QString tablePage = squeeze(text(one, pages(one), pages(one)));
  EXPECT_FALSE(tablePage.contains(QString::fromUtf8("ЭРОА="))) << tablePage.toStdString();
  EXPECT_TRUE(tablePage.contains(QString::fromUtf8("Расчётная ЭРОА (измерения 1 … 1, F = 0,5): 80 ± 19 Бк/м³")))
      << tablePage.toStdString();
  EXPECT_TRUE(tablePage.contains(QString::fromUtf8(viewer::reports::kTableErrorLegend))) << tablePage.toStdString();
  EXPECT_TRUE(
      squeeze(text(one, 1, 1))
          .contains(QString::fromUtf8("Расчётная ЭРОА за период измерений при принятом F = 0,5: 80 ± 19 Бк/м³")));
}

// The hand-worked ranges at the damaged record of bad-record.rad, as the protocol states them.
TEST_F(ProtocolPdfTest, EdgesOfADamagedRecordAgreeWithTheHandWorkedTable) {
  const test::Decoded d = test::decodeFile(RAD_SAMPLES_DIR "/bad-record.rad");
  for (const test::DamagedEdge& c : test::damagedEdges()) {
    SCOPED_TRACE(c.what);
    const QString pdf =
        write(QString("edge%1-%2.pdf").arg(c.first).arg(c.last),
              viewer::reports::renderProtocolPdf(facts(d, {c.first, c.last}), *d.series, d.table,
                                                 viewer::reports::makeReportHeader(*d.index, *d.series)));
    const QString page = squeeze(text(pdf, 1, 1));
    const QString mean = c.meanKnown() ? QString::number(c.meanRounded()) + QString::fromUtf8(" Бк/м³")
                                       : QString::fromUtf8("не определено");
    QStringList wants{QString::fromUtf8("Средняя ОА: ") + mean, QString::fromUtf8("Отсчёты N: %1").arg(c.counts),
                      QString::fromUtf8("Повреждённые измерения: ") + (c.damaged.empty() ? "нет" : "12")};
    if (*c.start) wants << QString::fromUtf8("Период: %1 — %2 (%3 с)").arg(c.start, c.end).arg(c.seconds);
    for (const QString& want : wants)
      EXPECT_TRUE(page.contains(want)) << want.toStdString() << "\n" << page.toStdString();
    // The damaged record's impossible time is never the period's.
    EXPECT_FALSE(page.contains("05:61:31")) << page.toStdString();
    // Its row is marked only where the table holds it; before the range it is only named.
    const bool inTable = c.first <= 12 && 12 <= c.last;
    EXPECT_EQ(page.contains(QString::fromUtf8("(в таблице отмечены *)")), inTable);
    EXPECT_EQ(
        squeeze(text(pdf, test::graphPageOf(pdf) + 1)).contains(QString::fromUtf8(viewer::reports::kDamagedLegend)),
        inTable);
  }
}

TEST_F(ProtocolPdfTest, DamagedMeasurementsAreMarkedInTheTable) {
  test::FileBuilder fb(12, 1000);
  fb.block(3, 4, {{1, 1, 0, 0, 0}, {1, 1, 1, 0, 0}, {1, 32, 2, 0, 0}, {1, 1, 3, 0, 0}, {1, 1, 4, 0, 0}});
  const test::Decoded d = test::decodeBytes(fb.bytes, "/tmp/damaged.rad");
  const QString pdf =
      write("d.pdf", viewer::reports::renderProtocolPdf(facts(d, {1, 4}), *d.series, d.table,
                                                        viewer::reports::makeReportHeader(*d.index, *d.series)));
  const QString last = QString::number(pages(pdf));
  ASSERT_EQ(last.toInt(), test::graphPageOf(pdf) + 1);  // the table on one page
  const QString table = runTool("pdftotext", {"-layout", "-f", last, "-l", last, pdf, "-"});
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
  // rows, then 38 a page. The legend of the table's ± and the end mark need about 300 px
  // under the last row: after row 28 (ending at 2833) they fit, after row 29 (2908)
  // they take a page of their own. The summary and the graph come before, on as many
  // pages as the summary's text needs.
  const test::Decoded d = test::regular(120, 600);
  struct Case {
    int rows;
    int tablePages;
  };
  for (const Case c : {Case{1, 1}, Case{28, 1}, Case{29, 2}, Case{32, 2}, Case{33, 2}, Case{66, 2}, Case{67, 3},
                       Case{70, 3}, Case{71, 3}, Case{120, 4}}) {
    const viewer::reports::ProtocolFacts f = facts(d, {1, c.rows});
    const QString pdf = write(QString("n%1.pdf").arg(c.rows),
                              viewer::reports::renderProtocolPdf(
                                  f, *d.series, d.table, viewer::reports::makeReportHeader(*d.index, *d.series)));
    const int all = pages(pdf);
    EXPECT_EQ(all - test::graphPageOf(pdf), c.tablePages) << c.rows;
    // The end mark stands on the last page, and it says which page of how many it is.
    const QString last = squeeze(text(pdf, all, all));
    EXPECT_TRUE(last.contains(QString::fromUtf8("Конец протокола № 7"))) << c.rows << ": " << last.toStdString();
    EXPECT_TRUE(last.contains(QString::fromUtf8("стр. %1 из %1").arg(all))) << last.toStdString();
  }
}

}  // namespace
}  // namespace rad
