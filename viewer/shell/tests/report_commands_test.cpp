/*
 * Runs the commands that produce something from an open series: averaging, the text table, the
 * graph as a picture, printing and the PDF protocol. Dialogs do not wait for a user: a handler in
 * dialogs.onExec fills in and confirms those with fields, while queues hold the file names and the
 * yes or no answers, used up in the order the commands ask. Names offered, questions and errors
 * are collected in lists that grow through a test, so their sizes tell how many new ones a step
 * added. The results are then read back from disk, with pdfinfo and pdftotext for some of the PDF
 * files.
 */
#include "viewer/shell/tests/viewer_fixture.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>

#include "viewer/reports/tests/damaged_edges.h"
#include "viewer/reports/ui/protocol_fields_dialog.h"

namespace {
// A failed printout says what to do about it.
const QString kPrintFailed =
    QStringLiteral("Ошибка печати.\nВыберите принтер или файл PDF в «Настройка › Принтера» и повторите печать.");

// A file that cannot be opened reads as empty, so a comparison with expected contents fails
// instead of stopping the test.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
// A failed ASSERT leaves only this function and the test goes on. The file is flushed and closed
// when f goes out of scope.
void writeText(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}
}  // namespace

TEST_F(Viewer, AveragingAsksForTheRange) {
  open(write("five.rad", fiveMeasurements()));
  int asked = 0;
  // The returned value is the dialog's outcome, so the handler clicks the button itself and then
  // reports the result that the click produced.
  dialogs.onExec = [&](QDialog& d) {
    ++asked;
    auto* range = qobject_cast<rad::viewer::reports::RangeDialog*>(&d);
    EXPECT_NE(range, nullptr);
    if (!range) return false;
    // Item 1 is preset and means the whole series, so OK alone gives the range 1 to 5.
    EXPECT_TRUE(range->item(1)->isChecked());
    range->okButton()->click();
    return d.result() == QDialog::Accepted;
  };
  window->findChild<QToolButton*>("averageButton")->click();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(window->rangeFirst(), 1);
  EXPECT_EQ(window->rangeLast(), 5);
  // 5 measurements over 2700 s at 10.00: 5 * 1.28e9 / (2700 * 1000) = 2370.4
  EXPECT_EQ(label("rangeMean"), "2370");
  EXPECT_EQ(label("rangeFirst"), "1");
  EXPECT_EQ(label("rangeLast"), "5");

  dialogs.onExec = nullptr;  // cancelled: nothing changes
  window->averageRange();
  EXPECT_EQ(label("rangeMean"), "2370");
}

// «Усреднение» at the damaged record of bad-record.rad: counts over time, as worked by hand.
TEST_F(Viewer, AveragingAtADamagedEdgeAgreesWithTheHandWorkedTable) {
  open(QStringLiteral(RAD_SAMPLES_DIR "/bad-record.rad"));
  // The sample opens without a choice in the series list, so a series is already shown when the
  // loop starts.
  ASSERT_FALSE(window->seriesPending());
  for (const rad::test::DamagedEdge& c : rad::test::damagedEdges()) {
    // c is captured by reference; the handler is replaced in each round and called only within it,
    // so the reference is still valid then.
    dialogs.onExec = [&c](QDialog& d) {
      auto* range = qobject_cast<rad::viewer::reports::RangeDialog*>(&d);
      // Item 2 takes the range from the two number fields, which rangeFirst confirms after the
      // call.
      range->item(2)->click();
      range->firstField()->setValue(c.first);
      range->lastField()->setValue(c.last);
      range->okButton()->click();
      return d.result() == QDialog::Accepted;
    };
    window->averageRange();
    EXPECT_EQ(window->rangeFirst(), c.first) << c.what;
    // An edge whose mean is not known must show the undefined text and not a number.
    EXPECT_EQ(label("rangeMean"), c.meanKnown() ? QString::number(c.meanRounded()) : QStringLiteral("не определено"))
        << c.what;
  }
}

TEST_F(Viewer, SavingTheTable) {
  open(write("five.rad", fiveMeasurements()));
  confirmRangeDialogs();
  const QString target = dir.filePath("out.txt");
  dialogs.saveAnswers.push_back(target);
  window->saveReport();
  ASSERT_EQ(dialogs.saveProposals.size(), 1);
  // The name offered is the measurement file's own, in its folder, with the suffix changed to
  // .txt.
  EXPECT_EQ(dialogs.saveProposals[0], dir.filePath("five.txt"));
  QFile saved(target);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  const QByteArray bytes = saved.readAll();
  // Six lines go with the table and each of the five measurements adds one: 11 line ends in all.
  EXPECT_EQ(bytes.count("\r\n"), 6 + 5);
  // Compared as raw bytes, so a report written in another encoding fails even if it would read the
  // same on the screen.
  EXPECT_TRUE(bytes.startsWith("\x94\xa0\xa9\xab five.rad; \x91\xa5\xe0\xa8\xef N 1\r\n"));
  EXPECT_TRUE(dialogs.errors.isEmpty());

  // A report that cannot be written says so and names the file.
  const QString bad = dir.filePath("no/such/folder/out.txt");
  dialogs.saveAnswers.push_back(bad);
  window->saveReport();
  ASSERT_EQ(dialogs.errors.size(), 1);
  EXPECT_TRUE(dialogs.errors[0].startsWith("Невозможно сохранить файл " + bad));
}

TEST_F(Viewer, SavingTheGraphAsShown) {
  open(write("five.rad", fiveMeasurements()));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  EXPECT_TRUE(itemEnabled("saveGraphAsAction"));
  rad::viewer::graph::GraphWidget* box = window->graphWidget();
  // Zoomed to 2..4, the grid on: the picture must keep both.
  window->findChild<QToolButton*>("zoomInButton")->click();
  const auto xOf = [&](int i) {
    return static_cast<int>(rad::viewer::graph::cursorXOf(window->view(), window->series(), i));
  };
  // Taken while the whole series is shown; after the zoom the same measurements lie elsewhere.
  const int x2 = xOf(2), x4 = xOf(4);
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(x2, 100));
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(x4, 100));
  ASSERT_EQ(window->view().visibleCount, 3);
  window->findChild<QToolButton*>("gridButton")->click();
  ASSERT_NE(window->view().gridOn, 0);
  // Grabbed before saving, as the reference. Both images are brought to one format, so equal
  // colours give equal pixel values.
  const QImage shown = box->grab().toImage().convertToFormat(QImage::Format_RGB32);

  const QString png = dir.filePath("graph.png");
  dialogs.saveAnswers.push_back(png);
  window->findChild<QAction*>("saveGraphAsAction")->trigger();
  ASSERT_EQ(dialogs.saveProposals.size(), 1);
  EXPECT_EQ(dialogs.saveProposals[0], dir.filePath("five.png"));
  EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join('\n').toStdString();
  const QImage saved = QImage(png, "PNG").convertToFormat(QImage::Format_RGB32);
  // The sizes must agree before the loop, which uses the saved picture's bounds to read both
  // images.
  ASSERT_EQ(saved.size(), box->size());
  int differing = 0;  // all but the cursor line's column
  for (int y = 0; y < saved.height(); ++y)
    for (int x = 0; x < saved.width(); ++x)
      if (x != box->cursorX() && saved.pixel(x, y) != shown.pixel(x, y)) ++differing;
  EXPECT_EQ(differing, 0);

  // The suffix of the name given chooses the format, and capitals count as well: .SVG gives an SVG
  // file.
  const QString svg = dir.filePath("graph.SVG");
  dialogs.saveAnswers.push_back(svg);
  window->saveGraphPicture();
  QFile svgFile(svg);
  ASSERT_TRUE(svgFile.open(QIODevice::ReadOnly));
  EXPECT_TRUE(svgFile.readAll().contains("<svg"));

  // A name without a picture suffix and a folder that does not exist are refused aloud.
  const QString bmp = dir.filePath("graph.bmp"), missing = dir.filePath("no/such/graph.pdf");
  dialogs.saveAnswers.push_back(bmp);
  dialogs.saveAnswers.push_back(missing);
  window->saveGraphPicture();
  window->saveGraphPicture();
  ASSERT_EQ(dialogs.errors.size(), 2);
  EXPECT_TRUE(dialogs.errors[0].endsWith(bmp));
  EXPECT_TRUE(dialogs.errors[1].startsWith("Невозможно сохранить файл " + missing));
  // The unknown suffix is refused without leaving a file under that name.
  EXPECT_FALSE(QFile::exists(bmp));
}

TEST_F(Viewer, PrintingGoesToThePrinterChosenInTheSetUp) {
  open(write("five.rad", fiveMeasurements()));
  // This is the window's own printer by reference, so settings made here are the ones its next job
  // uses.
  QPrinter& printer = window->printer();
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(dir.filePath("graph.pdf"));
  window->findChild<QToolButton*>("printGraphButton")->click();
  EXPECT_TRUE(dialogs.errors.isEmpty());
  EXPECT_GT(QFileInfo(dir.filePath("graph.pdf")).size(), 0);
  // The graph's job must leave the printer upright, since the table is printed next through the
  // same object.
  EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Portrait);

  // Only the table asks for a range; the graph was printed above without any handler.
  confirmRangeDialogs();
  printer.setOutputFileName(dir.filePath("table.pdf"));
  window->printTable();
  EXPECT_TRUE(dialogs.errors.isEmpty());
  EXPECT_GT(QFileInfo(dir.filePath("table.pdf")).size(), 0);

  // A printer that cannot start a job: the user is told.
  printer.setOutputFileName(dir.filePath("missing/dir/x.pdf"));
  window->printTable();
  window->printGraph();
  EXPECT_EQ(dialogs.errors, (QStringList{kPrintFailed, kPrintFailed}));

  window->findChild<QToolButton*>("printerSetupButton")->click();
  EXPECT_EQ(dialogs.printerSetups, 1);
}

// A picture or a printout never replaces an existing file without the user's «Да»;
// a new file, or a name that leads to no file, is written without a question.
TEST_F(Viewer, ReplacingAFileAsksFirst) {
  open(write("five.rad", fiveMeasurements()));
  const QString png = dir.filePath("graph.png");
  writeText(png, "old picture");
  // The same name is given twice: the first replacement is refused, the second allowed.
  dialogs.saveAnswers = {png, png};
  dialogs.confirmAnswers = {false, true};
  window->saveGraphPicture();
  ASSERT_EQ(dialogs.questions.size(), 1);
  EXPECT_EQ(dialogs.questions[0], "Файл " + png + " уже существует.\nЗаменить его?");
  EXPECT_EQ(readAll(png), "old picture");
  window->saveGraphPicture();
  EXPECT_EQ(dialogs.questions.size(), 2);
  EXPECT_TRUE(readAll(png).startsWith("\x89PNG"));

  const QString fresh = dir.filePath("fresh.svg"), link = dir.filePath("dangling.svg");
  // The link's target does not exist, so nothing would be lost: no question is asked, and the
  // picture is written through the link to nowhere.svg.
  ASSERT_TRUE(QFile::link(dir.filePath("nowhere.svg"), link));
  dialogs.saveAnswers = {fresh, link};
  window->saveGraphPicture();
  window->saveGraphPicture();
  EXPECT_EQ(dialogs.questions.size(), 2);
  EXPECT_TRUE(QFileInfo(fresh).isFile());
  EXPECT_TRUE(QFileInfo(dir.filePath("nowhere.svg")).isFile());

  QPrinter& printer = window->printer();
  printer.setOutputFormat(QPrinter::PdfFormat);
  const QString pdf = dir.filePath("print.pdf");
  printer.setOutputFileName(pdf);
  window->printGraph();  // a new file: no question
  EXPECT_EQ(dialogs.questions.size(), 2);
  writeText(pdf, "last printout");
  // For the graph, the table and the graph again. The count of questions goes from 2 to 4 with the
  // two refusals and to 5 with the consent.
  dialogs.confirmAnswers = {false, false, true};
  window->printGraph();
  confirmRangeDialogs();
  window->printTable();
  EXPECT_EQ(dialogs.questions.size(), 4);
  EXPECT_EQ(dialogs.questions[3], "Файл " + pdf + " уже существует.\nЗаменить его?");
  EXPECT_EQ(readAll(pdf), "last printout");
  window->printGraph();
  EXPECT_EQ(dialogs.questions.size(), 5);
  EXPECT_TRUE(readAll(pdf).startsWith("%PDF"));

  // The protocol asks as the picture does.
  dialogs.onExec = [](QDialog& d) {
    // One handler serves both dialogs of the protocol; the casts tell which of them is being
    // shown.
    if (auto* range = qobject_cast<rad::viewer::reports::RangeDialog*>(&d)) range->okButton()->click();
    if (auto* fields = qobject_cast<rad::viewer::reports::ProtocolFieldsDialog*>(&d)) {
      fields->facts().markMissingCheck()->setChecked(true);  // its facts may stay empty
      fields->okButton()->click();
    }
    return d.result() == QDialog::Accepted;
  };
  const QString protocol = dir.filePath("protocol.pdf");
  writeText(protocol, "last protocol");
  dialogs.saveAnswers = {protocol, protocol};
  dialogs.confirmAnswers = {false, true};
  window->saveProtocol();
  ASSERT_EQ(dialogs.questions.size(), 6);
  EXPECT_EQ(dialogs.questions[5], "Файл " + protocol + " уже существует.\nЗаменить его?");
  EXPECT_EQ(readAll(protocol), "last protocol");
  window->saveProtocol();
  EXPECT_EQ(dialogs.questions.size(), 7);
  EXPECT_TRUE(readAll(protocol).startsWith("%PDF"));
  // Refusing to replace a file is the user's choice and no error, so the list is still empty at
  // the end.
  EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join('\n').toStdString();
}

// With no printer installed the first job fails; a PDF file chosen in the set-up
// afterwards must print, for the graph and for the table.
TEST_F(Viewer, PrintingRecoversAfterAFailedJob) {
  open(write("five.rad", fiveMeasurements()));
  confirmRangeDialogs();
  // What Qt picks without printers, made so here whatever this machine has installed.
  window->printer().setOutputFormat(QPrinter::PdfFormat);
  // A PDF job with no file name cannot start, so both calls below fail and leave their message.
  window->printer().setOutputFileName({});
  window->printGraph();
  window->printTable();
  EXPECT_EQ(dialogs.errors, (QStringList{kPrintFailed, kPrintFailed}));

  for (const char* name : {"graph.pdf", "table.pdf"}) {
    const QString pdf = dir.filePath(name);
    dialogs.printerSetupAnswer = true;
    // The path is captured by value, since the handler outlives the round of the loop that
    // declares it.
    dialogs.onPrinterSetup = [pdf](QPrinter& p) {
      p.setOutputFormat(QPrinter::PdfFormat);
      p.setOutputFileName(pdf);
    };
    window->setUpPrinter();
    ASSERT_EQ(window->printer().outputFileName(), pdf);
    if (QString(name) == "graph.pdf")
      window->printGraph();
    else
      window->printTable();
    // Still the two errors from before the set-up: the new job adds none.
    EXPECT_EQ(dialogs.errors.size(), 2) << name;
    QProcess info;
    // waitForFinished also fails if pdfinfo cannot be started, so the tool has to be installed
    // where the test runs.
    info.start("pdfinfo", {pdf});
    ASSERT_TRUE(info.waitForFinished(30000));
    // The line break in the pattern matters: without it 10 or 12 pages would pass for 1.
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput()).contains(QRegularExpression("Pages:\\s+1\\n"))) << name;
  }
}

TEST_F(Viewer, RadreportWritesTheSameReportAsTheWindow) {
  const QString sample = QStringLiteral(RAD_SAMPLES_DIR "/one-series.rad");
  open(sample);
  ASSERT_FALSE(window->seriesPending());
  dialogs.onExec = [](QDialog& d) {
    auto* range = qobject_cast<rad::viewer::reports::RangeDialog*>(&d);
    range->item(2)->click();
    range->firstField()->setValue(2);
    range->lastField()->setValue(4);
    range->okButton()->click();
    return d.result() == QDialog::Accepted;
  };
  const QString fromWindow = dir.filePath("window.txt");
  dialogs.saveAnswers.push_back(fromWindow);
  window->saveReport();
  // Checked first, because with another range the comparison of the two files would mean nothing.
  ASSERT_EQ(window->rangeFirst(), 2);
  ASSERT_EQ(window->rangeLast(), 4);

  const QString fromCli = dir.filePath("cli.txt");
  QProcess cli;
  cli.start(QStringLiteral(RADREPORT_BIN), {sample, "--series", "1", "--report", fromCli, "--range", "2-4"});
  ASSERT_TRUE(cli.waitForFinished(10000));
  ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
  QFile a(fromWindow), b(fromCli);
  ASSERT_TRUE(a.open(QIODevice::ReadOnly));
  ASSERT_TRUE(b.open(QIODevice::ReadOnly));
  const QByteArray windowBytes = a.readAll();
  // The same six lines as for a whole series, plus three for measurements 2, 3 and 4, make 9.
  EXPECT_EQ(windowBytes.count("\r\n"), 6 + 3);
  EXPECT_EQ(windowBytes, b.readAll());
}

TEST_F(Viewer, ProtocolAsksRangeThenFieldsThenNameAndRemembersTheFields) {
  open(write("five.rad", fiveMeasurements()));
  EXPECT_TRUE(itemEnabled("protocolAction"));
  QStringList asked;
  // Holds what the field showed when the dialog last opened, as it is read before anything is
  // typed.
  QString firstOrganization;
  dialogs.onExec = [&](QDialog& d) {
    if (auto* range = qobject_cast<rad::viewer::reports::RangeDialog*>(&d)) {
      asked << "range";
      range->okButton()->click();
      return true;
    }
    auto* fields = qobject_cast<rad::viewer::reports::ProtocolFieldsDialog*>(&d);
    EXPECT_NE(fields, nullptr);
    if (!fields) return false;
    asked << "fields";
    firstOrganization = fields->edit(rad::viewer::reports::kLabName)->text();
    // Empty only on the first pass. Later passes type nothing and do not tick the mark again, so
    // OK can be accepted only if the tick was remembered too.
    if (firstOrganization.isEmpty()) {
      // Nothing but these two: the lab writes the rest as «не указано».
      fields->edit(rad::viewer::reports::kLabName)->setText(QStringLiteral("ООО «Радон»"));
      fields->edit(rad::viewer::reports::kOperator)->setText(QStringLiteral("Иванов И. И."));
      fields->facts().markMissingCheck()->setChecked(true);
    }
    fields->okButton()->click();
    return d.result() == QDialog::Accepted;
  };
  const QString target = dir.filePath("protocol.pdf");
  dialogs.saveAnswers.push_back(target);
  window->findChild<QAction*>("protocolAction")->trigger();
  EXPECT_EQ(asked, (QStringList{"range", "fields"}));
  ASSERT_EQ(dialogs.saveProposals.size(), 1);
  EXPECT_EQ(dialogs.saveProposals[0], dir.filePath("five.pdf"));
  EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join('\n').toStdString();
  QProcess text;
  text.start("pdftotext", {target, "-"});
  ASSERT_TRUE(text.waitForFinished(30000));
  const QString got = QString::fromUtf8(text.readAllStandardOutput());
  EXPECT_TRUE(got.contains(QStringLiteral("ООО «Радон»"))) << got.toStdString();
  EXPECT_TRUE(got.contains(QStringLiteral("Измерения выполнил: Иванов И. И.")));
  EXPECT_TRUE(got.contains(QStringLiteral("Заказчик: не указано")));
  EXPECT_TRUE(got.contains(QStringLiteral("Протокол № 1")));  // the first number of a lab without a counter
  EXPECT_TRUE(got.contains(QStringLiteral("Программа: radplot ")));
  EXPECT_TRUE(got.contains(QStringLiteral("Средняя ОА: 2370 Бк/м³")));  // as averaging shows it

  // The second time the dialog starts from the fields confirmed the first time.
  dialogs.saveAnswers.push_back({});  // the name is not given: nothing is written, no number taken
  window->saveProtocol();
  EXPECT_EQ(firstOrganization, QStringLiteral("ООО «Радон»"));
  EXPECT_EQ(dialogs.saveProposals.size(), 2);
  const QString second = dir.filePath("second.pdf");
  dialogs.saveAnswers.push_back(second);
  window->saveProtocol();
  text.start("pdftotext", {second, "-"});
  ASSERT_TRUE(text.waitForFinished(30000));
  // Number 1 went to the first protocol and the call without a name took none, so this one is 2.
  EXPECT_TRUE(QString::fromUtf8(text.readAllStandardOutput()).contains(QStringLiteral("Протокол № 2")));

  // The open measurement file is never the protocol's target, even where the user
  // agrees to replace it.
  dialogs.saveAnswers.push_back(dir.filePath("five.rad"));
  dialogs.confirmAnswers = {true};
  window->saveProtocol();
  ASSERT_EQ(dialogs.errors.size(), 1);
  EXPECT_TRUE(dialogs.errors[0].startsWith("Невозможно сохранить файл "));
}

// The verdict figures typed in the dialog are the protocol's, and a new window (as in
// the next run) starts from what was confirmed, read from radplot.ini.
TEST_F(Viewer, ProtocolUsesTheDialogsFiguresAndTheNextWindowStartsFromThem) {
  const QString rad = write("five.rad", fiveMeasurements());
  open(rad);
  // Each fields dialog adds two texts, levels then accreditation: 0 and 1 are the first window's,
  // 2 and 3 the second's.
  QStringList shownLevels;
  const auto answer = [&](bool type) {
    // type is copied because the handler is called after answer has returned; the list is shared
    // by reference and lives as long as the test.
    dialogs.onExec = [&, type](QDialog& d) {
      if (auto* range = qobject_cast<rad::viewer::reports::RangeDialog*>(&d)) {
        range->okButton()->click();
        return true;
      }
      auto* fields = qobject_cast<rad::viewer::reports::ProtocolFieldsDialog*>(&d);
      if (!fields) return false;
      // Recorded before typing, so the list shows what the dialog started from.
      shownLevels << fields->levelsEdit()->text() << fields->edit(rad::viewer::reports::kAccreditation)->text();
      if (type) {
        fields->edit(rad::viewer::reports::kAccreditation)->setText(QStringLiteral("RA.RU.1"));
        fields->facts().markMissingCheck()->setChecked(true);
        // The record of the instrument of the open file (number 1).
        fields->facts().certificateEdit()->setText(QStringLiteral("С-1"));
        fields->facts().validUntilEdit()->setText(QStringLiteral("01.01.2030"));
        // ОА gives 2370 + 510 = 2880, below 5000, so it complies. For ЭРОА the interval from 750
        // to 1150 holds 1000, so the verdict stays open.
        fields->levelsEdit()->setText(QStringLiteral("КУ:ОА:5000; КУ:ЭРОА:1000"));
        fields->factorEdit()->setText(QStringLiteral("0.4"));
        // The 20 % is an expanded figure; half of it, 0.10, enters the sum under the root worked
        // below.
        fields->instrumentEdit()->setText(QStringLiteral("20"));
      }
      fields->okButton()->click();
      return d.result() == QDialog::Accepted;
    };
  };
  answer(true);
  const QString target = dir.filePath("figures.pdf");
  dialogs.saveAnswers.push_back(target);
  window->saveProtocol();
  ASSERT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join('\n').toStdString();
  QProcess text;
  text.start("pdftotext", {target, "-"});
  ASSERT_TRUE(text.waitForFinished(30000));
  // pdftotext breaks lines where the page does; with each run of white space made one space, the
  // long sentences below match across the breaks.
  const QString got = QString::fromUtf8(text.readAllStandardOutput()).replace(QRegularExpression("\\s+"), " ");
  // 2370.37 Bq/m³ from 640 counts: U = 2 × 2370.37 × √(0.10² + 1/640) = 509.77; ЭРОА
  // 0.4 × that: 948.15 ± 203.91, printed to two figures of U.
  for (const char* want :
       {"Приборная неопределённость δприб: 20 % — расширенная неопределённость, P = 0,95",
        "ОА за период измерений: 2370 ± 510 Бк/м³", "при принятом F = 0,4: 950 ± 200 Бк/м³",
        "Контрольный уровень ОА 5000 Бк/м³: соответствует: ОА за период измерений 2370 + 510 = 2880 ≤ 5000",
        "Контрольный уровень ЭРОА 1000 Бк/м³: не определено: ЭРОА за период измерений 950 − 200 = 750 ≤ 1000 < 950 "
        "+ 200 = 1150",
        "Расчётная ЭРОА (измерения 1 … 5, F = 0,4): 950 ± 200 Бк/м³"})
    EXPECT_TRUE(got.contains(QString::fromUtf8(want))) << want << "\n" << got.toStdString();
  // A level of 100 was not typed and must not appear. The unit after the number keeps 1000 from
  // matching.
  EXPECT_FALSE(got.contains(QStringLiteral("ЭРОА 100 Бк/м³")));
  EXPECT_TRUE(got.contains(QStringLiteral("Свидетельство о поверке: № С-1, действительно до 01.01.2030")))
      << got.toStdString();
  // The file is there while the first window still lives, so the fields are stored when confirmed
  // and not at exit.
  EXPECT_TRUE(QFileInfo(dir.filePath("config/radplot/radplot.ini")).isFile());

  window = std::make_unique<MainWindow>(dialogs);
  window->show();
  window->createSecondaryWindows();
  open(rad);
  // Nothing is typed this time, so what the dialog shows has to come from the settings file.
  answer(false);
  dialogs.saveAnswers.push_back(dir.filePath("again.pdf"));
  window->saveProtocol();
  ASSERT_EQ(shownLevels.size(), 4);
  EXPECT_EQ(shownLevels[2], QStringLiteral("КУ:ОА:5000; КУ:ЭРОА:1000"));
  EXPECT_EQ(shownLevels[3], QStringLiteral("RA.RU.1"));

  // A settings file that cannot be written is said; nor can it keep the counter, so no
  // number is given and no protocol written: a number not recorded could come twice.
  QFile::remove(dir.filePath("config/radplot/radplot.ini"));
  // A folder under the file's name cannot be opened for writing, whatever rights the user has, so
  // storing is bound to fail.
  ASSERT_TRUE(QDir().mkpath(dir.filePath("config/radplot/radplot.ini")));
  dialogs.saveAnswers.push_back(dir.filePath("third.pdf"));
  window->saveProtocol();
  // Two messages: one for the fields, and one for the number, whose lack is what stops the
  // protocol.
  ASSERT_EQ(dialogs.errors.size(), 2);
  EXPECT_TRUE(dialogs.errors[0].startsWith(QStringLiteral("Поля протокола не сохранены в файле ")))
      << dialogs.errors[0].toStdString();
  EXPECT_TRUE(dialogs.errors[1].startsWith(QStringLiteral("Номер протокола не выдан: файл ")))
      << dialogs.errors[1].toStdString();
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("third.pdf")));
}

// Where the lab wants empty required facts named, the dialog names them and stays
// open; given up there, no name is asked, no number taken, nothing written.
TEST_F(Viewer, AProtocolWithEmptyRequiredFactsIsNotWritten) {
  open(write("five.rad", fiveMeasurements()));
  QString said, verification;
  dialogs.onExec = [&](QDialog& d) {
    if (auto* range = qobject_cast<rad::viewer::reports::RangeDialog*>(&d)) {
      range->okButton()->click();
      return true;
    }
    auto* fields = qobject_cast<rad::viewer::reports::ProtocolFieldsDialog*>(&d);
    if (!fields) return false;
    // The customer is the one fact filled in, so it must not be named among the empty ones.
    fields->edit(rad::viewer::reports::kCustomer)->setText(QStringLiteral("ООО «Жилстрой»"));
    fields->okButton()->click();
    said = fields->problemLabel()->text();
    verification = fields->findChild<QGroupBox*>("verificationBox")->title();
    return d.result() == QDialog::Accepted;  // not accepted: the user gives up
  };
  window->saveProtocol();
  EXPECT_TRUE(said.startsWith(QStringLiteral("Не заполнено: Лаборатория, Адрес лаборатории"))) << said.toStdString();
  EXPECT_FALSE(said.contains(QStringLiteral("Заказчик"))) << said.toStdString();
  EXPECT_TRUE(said.contains(QStringLiteral("Свидетельство о поверке прибора 1"))) << said.toStdString();
  EXPECT_EQ(verification, QStringLiteral("Поверка прибора 1"));
  EXPECT_TRUE(dialogs.saveProposals.isEmpty());
  // With no settings file made, neither the fields nor a number can have been stored there.
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("config/radplot/radplot.ini")));
}
