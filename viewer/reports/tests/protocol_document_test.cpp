// The protocol as a complete test report: the number and «стр. N из M» on every page,
// each fact of the lab and of the protocol on page 1 (or «не указано»), the signatures
// closing the summary, the verification and its warning, the end mark; and its layout:
// no drawing inside another's box on any page, for tables of 1 to 120 rows, and a graph
// page with the level lines, the mean and the year.
#include <gtest/gtest.h>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>

#include "measurement/calendar.h"
#include "measurement/history.h"
#include "viewer/graph/core/plot.h"
#include "viewer/graph/ui/graph_render.h"
#include "viewer/reports/tests/pdf_tools.h"
#include "viewer/reports/tests/report_fixture.h"
#include "viewer/reports/text/period_text.h"
#include "viewer/reports/ui/protocol_pdf.h"

namespace rad {
namespace {

using namespace viewer::reports;
using test::runTool;

QString squeeze(QString s) { return s.replace(QRegularExpression("\\s+"), " ").trimmed(); }

// Every field filled, each with a text found nowhere else on the page.
ProtocolFields everyField() {
  ProtocolFields f;
  f[kLabName] = "ИЛ «Радон-Тест»";
  f[kLabAddress] = "634050, Томск, пр. Ленина, 36";
  f[kAccreditation] = "RA.RU.21АБ12";
  f[kMethod] = "МУ 2.6.1.2838-11";
  f[kCompilerPosition] = "инженер-радиолог";
  f[kCompiler] = "Петров П. П.";
  f[kCheckerPosition] = "заведующий лабораторией";
  f[kChecker] = "Сидорова А. В.";
  f[kApproverPosition] = "директор";
  f[kApprover] = "Кузнецов И. И.";
  f[kCustomer] = "ООО «Жилстрой»";
  f[kObject] = "Томск, ул. Мира, 5";
  f[kRoom] = "кв. 12, спальня";
  f[kFloor] = "первый";
  f[kVentilation] = "естественная, не работала";
  f[kDoorsWindows] = "закрыты за 12 ч до измерений";
  f[kSeason] = "зима, отопительный период";
  f[kTemperature] = "21,5";
  f[kDeviations] = "без отклонений";
  f[kOperator] = "Иванов И. И.";
  f[kNote] = "повторное измерение";
  return f;
}

ProtocolFacts factsOf(const test::Decoded& d, const MeasRange& r, const ProtocolFields& fields = everyField()) {
  ProtocolFacts f;
  f.fields = fields;
  f.instrumentNumber = d.index->instrumentNumber;
  f.sensitivity = d.index->sensitivity;
  f.seriesTitle = d.series->seriesTitle;
  f.fileName = "a.rad";
  f.sha256 = std::string(64, 'a');
  f.program = "radplot 9.9";
  f.issueDate = "01.02.2027";
  f.stats = rangeStatistics(*d.series, r);
  f.lab.approval = true;
  f.number = "РЛ-17";
  f.verification = VerificationRecord{"С-ВЯ/12-03-2002/123456", {2004, 3, 11}};
  return f;
}

class ProtocolDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    viewer::graph::installGraphFonts();
  }
  QString pdf(const ProtocolFacts& f, const test::Decoded& d, const QString& name = "p.pdf") {
    const QString path = dir_.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(renderProtocolPdf(f, *d.series, d.table, makeReportHeader(*d.index, *d.series)));
    return path;
  }
  static int pages(const QString& pdf) {
    const auto m = QRegularExpression("Pages:\\s+(\\d+)").match(runTool("pdfinfo", {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
  }
  // The text of page n; `columns` keeps a table's lines as they stand.
  static QString page(const QString& pdf, int n, bool columns = false) {
    QStringList args{"-f", QString::number(n), "-l", QString::number(n), pdf, "-"};
    if (columns) args.prepend("-layout");
    return squeeze(runTool("pdftotext", args));
  }
  // The text of the summary's pages, all before the graph's.
  static QString summary(const QString& pdf) {
    QString out;
    for (int n = 1; n < test::graphPageOf(pdf); ++n) out += page(pdf, n) + " ";
    return out;
  }
  QTemporaryDir dir_;
};

TEST_F(ProtocolDocumentTest, EveryPageHasTheNumberAndPageOneEveryFact) {
  const test::Decoded d = test::threeMeasurements();
  const ProtocolFacts f = factsOf(d, {1, 3});
  const QString file = pdf(f, d);
  const int m = pages(file);
  ASSERT_EQ(m, test::graphPageOf(file) + 1);  // the summary, the graph, a table of three rows
  for (int n = 1; n <= m; ++n) {
    const QString text = page(file, n);
    EXPECT_TRUE(text.contains(QString::fromUtf8("Протокол № РЛ-17"))) << n << ": " << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8("стр. %1 из %2").arg(n).arg(m))) << n << ": " << text.toStdString();
    EXPECT_EQ(text.contains(QString::fromUtf8("Конец протокола № РЛ-17")), n == m) << n;
  }
  // Every field in the summary; all but the signatories' on page 1.
  const QString all = summary(file);
  for (std::size_t i = 0; i < kProtocolFieldCount; ++i)
    EXPECT_TRUE(all.contains(QString::fromStdString(f.fields[i]))) << protocolFieldCaptions()[i];
  const QString one = page(file, 1);
  for (std::size_t i = 0; i < kProtocolFieldCount; ++i)
    if (i != kCompilerPosition && i != kCompiler && i != kCheckerPosition && i != kChecker)
      EXPECT_TRUE(one.contains(QString::fromStdString(f.fields[i]))) << protocolFieldCaptions()[i];
  for (const char* want :
       {"№ РЛ-17 от 01.02.2027", "Аттестат аккредитации № RA.RU.21АБ12", "УТВЕРЖДАЮ", "Заказчик: ООО «Жилстрой»",
        "Методика измерений: МУ 2.6.1.2838-11", "Вентиляция: естественная, не работала",
        "Температура воздуха, °C: 21,5", "Отклонения от методики: без отклонений",
        "Свидетельство о поверке: № С-ВЯ/12-03-2002/123456, действительно до 11.03.2004",
        "U — расширенная неопределённость, k = 2, P ≈ 0,95", "Правило принятия решения: приёмка с защитной полосой",
        "Коэффициент равновесия F: 0,5 (принят; источник: не указан)",
        "Приборная неопределённость δприб: 15 % — расширенная неопределённость"})
    EXPECT_TRUE(one.contains(QString::fromUtf8(want))) << want << "\n" << one.toStdString();
  // The statement and the signatures close the summary, together on its last page.
  const QString closing = page(file, test::graphPageOf(file) - 1);
  for (const char* want : {"Результаты относятся только к объекту измерений.", "Протокол составил: инженер-радиолог",
                           "Проверил: заведующий лабораторией"})
    EXPECT_TRUE(closing.contains(QString::fromUtf8(want))) << want << "\n" << closing.toStdString();
  EXPECT_FALSE(one.contains(QString::fromUtf8("ВНИМАНИЕ")));
  EXPECT_FALSE(one.contains(QString::fromUtf8(kNotGivenText)));

  // A lab without «Утверждаю» has no such block and no approver asked for.
  ProtocolFacts plain = f;
  plain.lab.approval = false;
  plain.fields[kApprover].clear();
  plain.fields[kApproverPosition].clear();
  const QString without = page(pdf(plain, d, "plain.pdf"), 1);
  EXPECT_FALSE(without.contains(QString::fromUtf8("УТВЕРЖДАЮ"))) << without.toStdString();
  EXPECT_FALSE(without.contains(QString::fromUtf8(kNotGivenText))) << without.toStdString();
}

// Where the lab writes an empty required field as «не указано», page 1 shows each one
// so, and the verification too; an optional field left empty is left out.
TEST_F(ProtocolDocumentTest, AnEmptyRequiredFieldIsWrittenAsNotGiven) {
  const test::Decoded d = test::threeMeasurements();
  ProtocolFacts f = factsOf(d, {1, 3}, ProtocolFields{});
  f.lab.missing = MissingFields::Mark;
  f.verification.reset();
  const QString one = summary(pdf(f, d));
  for (std::size_t field :
       {kCustomer, kObject, kRoom, kMethod, kFloor, kVentilation, kDoorsWindows, kSeason, kTemperature, kDeviations})
    EXPECT_TRUE(one.contains(QString::fromUtf8(protocolFieldCaptions()[field]) + ": " + kNotGivenText))
        << protocolFieldCaptions()[field] << "\n"
        << one.toStdString();
  for (const char* want : {"Адрес: не указано", "Аттестат аккредитации № не указано",
                           "Свидетельство о поверке: не указано", "Протокол составил: не указано"})
    EXPECT_TRUE(one.contains(QString::fromUtf8(want))) << want << "\n" << one.toStdString();
  EXPECT_FALSE(one.contains(QString::fromUtf8(protocolFieldCaptions()[kOperator])));
  EXPECT_FALSE(one.contains(QString::fromUtf8(protocolFieldCaptions()[kNote])));
  // What a lab that refuses them would be told, before any PDF.
  const std::vector<std::string> missing = missingProtocolFacts(f.fields, f.lab, f.verification, 4711);
  EXPECT_EQ(missing.size(), 20u);  // ten of the lab's (with the approver's), nine of the protocol's, the certificate
  EXPECT_EQ(missing.back(), "Свидетельство о поверке прибора 4711");
  EXPECT_TRUE(missingProtocolFacts(everyField(), f.lab, VerificationRecord{"1", {2030, 1, 1}}, 4711).empty());
  // Blanks are no entry.
  ProtocolFields blanks = everyField();
  blanks[kSeason] = "   ";
  EXPECT_EQ(missingProtocolFacts(blanks, f.lab, VerificationRecord{"1", {2030, 1, 1}}, 4711),
            std::vector<std::string>{"Сезон"});
}

// The measurements of threeMeasurements() end on 7 March 2003: a certificate valid
// through that day covers them, one that ended the day before does not, and the
// protocol says so on page 1.
TEST_F(ProtocolDocumentTest, AMeasurementAfterTheVerificationWarnsInTheDocument) {
  const test::Decoded d = test::threeMeasurements();
  struct Case {
    CalendarDate until;
    bool warns;
  };
  for (const Case c :
       {Case{{2003, 3, 7}, false}, Case{{2003, 3, 6}, true}, Case{{2002, 12, 31}, true}, Case{{2004, 1, 1}, false}}) {
    ProtocolFacts f = factsOf(d, {1, 3});
    f.verification->validUntil = c.until;
    const QString one = page(pdf(f, d), 1);
    const QString warning = QString::fromUtf8(
                                "ВНИМАНИЕ: измерения продолжались до 07.03.2003, после окончания срока "
                                "действия свидетельства о поверке %1")
                                .arg(QString::fromStdString(typedDateText(c.until)));
    EXPECT_EQ(one.contains(warning), c.warns) << typedDateText(c.until) << "\n" << one.toStdString();
    EXPECT_EQ(one.contains(QString::fromUtf8("ВНИМАНИЕ")), c.warns);
  }
}

QImage alone(const ProtocolDocument& doc, const ProtocolItem& item, const measurement::DecodedSeries& s) {
  QImage img(item.box.size(), QImage::Format_RGB32);
  img.setDotsPerMeterX(static_cast<int>(kProtocolDpi / 0.0254 + 0.5));
  img.setDotsPerMeterY(img.dotsPerMeterX());
  img.fill(Qt::white);
  QPainter p(&img);
  p.translate(-item.box.topLeft());
  paintProtocolItem(p, item, doc, s);
  return img;
}

// Every page drawn whole, then every item alone: inside an item's box the whole page
// must be exactly the item. The boxes lie on the page and apart. Gives the table rows
// found, in order.
int expectEachItemAlone(const ProtocolDocument& doc, const measurement::DecodedSeries& s, const std::string& label) {
  int tableRows = 0;
  for (std::size_t pg = 0; pg < doc.pages.size(); ++pg) {
    const ProtocolPage& page = doc.pages[pg];
    const QRect whole(QPoint(0, 0), page.size);
    QImage full(page.size, QImage::Format_RGB32);
    full.setDotsPerMeterX(static_cast<int>(kProtocolDpi / 0.0254 + 0.5));
    full.setDotsPerMeterY(full.dotsPerMeterX());
    full.fill(Qt::white);
    {
      QPainter p(&full);
      for (const ProtocolItem& item : page.items) paintProtocolItem(p, item, doc, s);
    }
    for (std::size_t i = 0; i < page.items.size(); ++i) {
      const ProtocolItem& item = page.items[i];
      tableRows += item.kind == ProtocolItem::Kind::Table && item.text.startsWith(QString::number(tableRows + 1) + " ");
      EXPECT_TRUE(whole.contains(item.box)) << label << ", page " << pg + 1 << ": " << item.text.toStdString();
      for (std::size_t j = i + 1; j < page.items.size(); ++j)
        EXPECT_FALSE(item.box.intersects(page.items[j].box))
            << label << ", page " << pg + 1 << ": «" << item.text.toStdString() << "» and «"
            << page.items[j].text.toStdString() << "»";
      const QImage own = alone(doc, item, s);
      const QImage there = full.copy(item.box);
      int foreign = 0;
      for (int y = 0; y < own.height(); ++y)
        for (int x = 0; x < own.width(); ++x) foreign += own.pixel(x, y) != there.pixel(x, y);
      EXPECT_EQ(foreign, 0) << label << ", page " << pg + 1 << " of " << doc.pages.size() << ", in the box of «"
                            << item.text.toStdString() << "»";
    }
  }
  return tableRows;
}

// Nothing else (a table row, the footer, a line of the summary) reaches into an item's box.
TEST_F(ProtocolDocumentTest, NoDrawingReachesIntoAnothersBoxOnAnyPage) {
  const test::Decoded d = test::regular(120, 600);
  QByteArray sink;
  QBuffer buffer(&sink);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter metrics(&buffer);
  metrics.setResolution(kProtocolDpi);
  // Around the pages' ends: 32 rows fill page 1 of the table, 38 each page after it,
  // and the legend and the end mark go over to the next page after rows 29, 67, 105.
  for (int rows : {1, 2, 28, 29, 31, 32, 33, 66, 67, 69, 70, 71, 104, 105, 108, 109, 120}) {
    ProtocolFacts f = factsOf(d, {1, rows});
    const ProtocolDocument doc = layoutProtocol(f, *d.series, d.table, makeReportHeader(*d.index, *d.series), metrics);
    ASSERT_TRUE(doc.complete) << rows;
    const int tableRows = expectEachItemAlone(doc, *d.series, std::to_string(rows) + " rows");
    EXPECT_EQ(tableRows, rows);  // every row, each once, in order
  }
}

// The printout's rule lets a row start just above the footer and run into it; the
// protocol takes a row only when all of its line is above.
TEST_F(ProtocolDocumentTest, TheTableEndsAboveTheFooterAndThePdfHasEveryRow) {
  const test::Decoded d = test::regular(120, 600);
  const int fontHeight = printFontHeight(kProtocolDpi);
  const int lh = printLinePitch(fontHeight);
  const int footerTop = protocolPageLayout(QPageLayout::Portrait).paintRectPixels(kProtocolDpi).height() -
                        static_cast<int>(16 * kProtocolDpi / 72.0 + 0.5);
  for (int rows : {32, 33, 70, 71, 120}) {
    const ProtocolFacts f = factsOf(d, {1, rows});
    const TablePrintLayout layout = protocolTableLayout(makeReportHeader(*d.index, *d.series), d.table, f.stats);
    for (const PrintPage& p : layout.pages) EXPECT_LE(p.back().y + lh, footerTop) << rows;
    const QString file = pdf(f, d, QString("t%1.pdf").arg(rows));
    const int m = pages(file);
    const QString last = page(file, m);
    EXPECT_TRUE(last.contains(QString::fromUtf8("Конец протокола № РЛ-17"))) << rows;
    QString table;
    for (int n = 3; n <= m; ++n) table += page(file, n, true) + " ";
    for (int r = 1; r <= rows; ++r)
      EXPECT_TRUE(table.contains(QString::fromStdString(printRowLine(d.table, r)).simplified())) << rows << ": " << r;
  }
}

// The graph page: the range on a scale that reaches the highest level, a dashed line at
// each level (in ОА: an ЭРОА level over F), a dash-dotted one at the mean, and a legend
// that names the period with its year.
TEST_F(ProtocolDocumentTest, TheGraphPageShowsTheLevelsTheMeanAndTheYear) {
  const test::Decoded d = test::threeMeasurements();  // 160, 53, 80 Bq/m3 in 2003; mean 80
  ProtocolFacts f = factsOf(d, {1, 3});
  StatsSettings settings;
  settings.levels = {{LevelKind::Eroa, 100}, {LevelKind::Activity, 120, LevelPurpose::ControlLevel}};
  f.stats = rangeStatistics(*d.series, {1, 3}, settings);
  QByteArray sink;
  QBuffer buffer(&sink);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter metrics(&buffer);
  metrics.setResolution(kProtocolDpi);
  const ProtocolDocument doc = layoutProtocol(f, *d.series, d.table, makeReportHeader(*d.index, *d.series), metrics);
  ASSERT_TRUE(doc.complete);
  const auto landscape = std::find_if(doc.pages.begin(), doc.pages.end(),
                                      [](const ProtocolPage& p) { return p.orientation == QPageLayout::Landscape; });
  ASSERT_NE(landscape, doc.pages.end());
  const std::size_t graphIndex = static_cast<std::size_t>(landscape - doc.pages.begin());
  const ProtocolPage& graphPage = *landscape;
  ASSERT_EQ(graphPage.orientation, QPageLayout::Landscape);
  ASSERT_EQ(graphPage.items.front().kind, ProtocolItem::Kind::Graph);
  const QRect graph = graphPage.items.front().box;
  // ЭРОА 100 at F = 0.5 stands at ОА 200, above every measurement: the scale reaches it.
  EXPECT_GE(doc.graphView.visibleRange, 200);
  const viewer::graph::GraphPage g =
      viewer::graph::layoutGraphPage(graph.width(), graph.height(), doc.graphView, *d.series);

  QImage img(graphPage.size, QImage::Format_RGB32);
  img.fill(Qt::white);
  {
    QPainter p(&img);
    for (const ProtocolItem& item : graphPage.items) paintProtocolItem(p, item, doc, *d.series);
  }
  // Dark pixels along a row inside the frame, away from the step line's risers; a
  // dashed or dash-dotted line is dark over part of it, never none or all.
  auto darkShare = [&](int64_t y) {
    int dark = 0, all = 0;
    for (int64_t x = g.left + 20; x < g.frameRight() - 20; ++x, ++all)
      dark += qGray(img.pixel(static_cast<int>(x), static_cast<int>(y))) < 128;
    return static_cast<double>(dark) / all;
  };
  struct Line {
    double activity;
    double minShare, maxShare;
  };
  for (const Line l : {Line{200, 0.4, 0.9}, Line{120, 0.4, 0.9}, Line{80, 0.4, 0.95}}) {
    const std::optional<int64_t> y = viewer::graph::pageActivityY(g, doc.graphView, l.activity);
    ASSERT_TRUE(y) << l.activity;
    EXPECT_GT(*y, g.frameTop) << l.activity;
    EXPECT_LT(*y, g.axisY()) << l.activity;
    EXPECT_GE(darkShare(*y), l.minShare) << l.activity;
    EXPECT_LE(darkShare(*y), l.maxShare) << l.activity;
  }
  // Between the lines the frame is empty but for the step line.
  EXPECT_LT(darkShare(*viewer::graph::pageActivityY(g, doc.graphView, 140)), 0.05);

  const QString file = pdf(f, d);
  const int at = test::graphPageOf(file);
  ASSERT_EQ(static_cast<std::size_t>(at), graphIndex + 1);
  const QString text = page(file, at);
  for (const QString& want :
       {QString::fromUtf8("Измерения 1 … 3, период: 5 мар 2003 07:04:09 — 7 мар 2003 12:24:09"),
        QString::fromUtf8("Средняя ОА за период: 80 Бк/м³"),
        QString::fromUtf8("(F = 0,5): норматив ЭРОА 100 Бк/м³ — ОА 200 Бк/м³; контрольный уровень ОА 120 Бк/м³"),
        QString::fromUtf8("стр. %1 из %2").arg(at).arg(pages(file))})
    EXPECT_TRUE(text.contains(want)) << want.toStdString() << "\n" << text.toStdString();
}

// A period's protocol: the months and the appendix of files laid out as a file's
// protocol is, nothing inside another's box, a file never parted from its hash, for
// appendices of one file to one over several pages.
TEST_F(ProtocolDocumentTest, APeriodsMonthsAndFilesStayInTheirBoxes) {
  std::vector<measurement::HistoryMeasurement> ms;
  for (int day = 0; day < 420; ++day) {
    measurement::HistoryMeasurement m;
    const measurement::CivilTime a = measurement::fromSeconds(measurement::toSeconds({2025, 1, 1}) + day * 86400);
    const measurement::CivilTime b = measurement::fromSeconds(measurement::toSeconds(a) + 20 * 3600);
    m.startYear = static_cast<int>(a.year);
    m.start = {static_cast<uint8_t>(a.month), static_cast<uint8_t>(a.day), 0, 0, 0};
    m.endYear = static_cast<int>(b.year);
    m.end = {static_cast<uint8_t>(b.month), static_cast<uint8_t>(b.day), static_cast<uint8_t>(b.hour), 0, 0};
    m.activity = 900 + day % 300;
    m.sensitivity = 250;
    m.source = "f.rad";
    ms.push_back(m);
  }
  const measurement::DecodedSeries s = measurement::historySeries(ms, "Прибор 1234, всё");
  const PeriodStats stats = periodStatistics(s, std::nullopt, std::nullopt);
  QByteArray sink;
  QBuffer buffer(&sink);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter metrics(&buffer);
  metrics.setResolution(kProtocolDpi);
  for (int files : {1, 9, 10, 11, 30, 60}) {
    std::vector<SourceFile> sources;
    for (int i = 1; i <= files; ++i)
      sources.push_back({i, "station-" + std::to_string(i) + ".rad", std::string(64, static_cast<char>('a' + i % 6)),
                         1000 + i, 1700000000, i % 2 == 0, "/dev/ttyUSB0", 1700000000 + i, -i});
    ProtocolFacts f = makePeriodProtocolFacts(1234, s, stats, "archive.sqlite", sources, everyField(), "radplot 9.9");
    f.number = "РЛ-17";
    const ProtocolDocument doc = layoutProtocol(f, s, {}, {}, metrics);
    ASSERT_TRUE(doc.complete) << files;
    expectEachItemAlone(doc, s, std::to_string(files) + " files");
    // Each file's line and its hash on one page, the hash straight under it.
    int found = 0;
    for (const ProtocolPage& page : doc.pages)
      for (std::size_t i = 0; i < page.items.size(); ++i)
        if (page.items[i].text.startsWith("SHA-256: ")) {
          ++found;
          ASSERT_GT(i, 0u);
          EXPECT_TRUE(page.items[i - 1].text.contains(".rad (файл ")) << files;
        }
    EXPECT_EQ(found, files);
  }
  // 419 nightly gaps: the twelve longest named, the rest counted, so that the line fits a page.
  bool counted = false;
  for (const StatsLine& l : periodLines(stats)) counted |= l.value.find("; и ещё 407 покороче, ") != std::string::npos;
  EXPECT_TRUE(counted);
}

}  // namespace
}  // namespace rad
