#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <fstream>

#include "fake_dialogs.h"
#include "file_builder.h"
#include "help_window.h"
#include "main_window.h"
#include "paint_box.h"
#include "form_dialog.h"
#include "form_table.h"
#include <QPrinter>
#include <QProcess>
#include <QSpinBox>
#include <QRadioButton>
#include <QPushButton>
#include <QTableView>
#include "qt_gtest_print.h"
#include "tabser.h"

using rad::test::FileBuilder;
using rad::test::Rec;

namespace {
const QStringList kAllButtons = {"SBOpen", "SBDevice", "SBSaveTable", "SBSer", "SBTab", "SBMiddle",
                                 "SBSetka", "SBPrintTable", "SBPrintGr", "SBMasGS", "SBMasGA", "SBToHome",
                                 "SBToLeft", "SBToRight", "SBToEnd", "SBHelp", "SBPrintSetup", "SBColor"};

class Viewer : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallViewerFonts();
    window = std::make_unique<TForm1>(dialogs);
    window->show();
    window->CreateSecondaryWindows();
  }
  void TearDown() override { window.reset(); }

  QString Write(const char* name, const FileBuilder& f) {
    const QString path = dir.filePath(QString::fromUtf8(name));
    std::ofstream(path.toStdString(), std::ios::binary)
        .write(reinterpret_cast<const char*>(f.bytes.data()), static_cast<std::streamsize>(f.bytes.size()));
    return path;
  }
  void Open(const QString& path) {
    dialogs.openAnswers.push_back(path);
    window->SBOpenClick();
  }
  QStringList EnabledButtons() const {
    QStringList on;
    for (const QString& n : kAllButtons)
      if (window->findChild<QToolButton*>(n)->isEnabled()) on << n;
    return on;
  }
  bool ItemEnabled(const char* name) const { return window->findChild<QAction*>(name)->isEnabled(); }
  QString Label(const char* name) const { return window->findChild<QLabel*>(name)->text(); }

  static FileBuilder ThreeSeries() {
    FileBuilder f(400, 250);
    f.Block(57, 3, {{12, 31, 23, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 1, 0, 0}})
        .Block(58, 4, {{3, 5, 7, 4, 9}, {3, 5, 8, 4, 9}, {3, 5, 8, 34, 9}})
        .Block(59, 4, {{4, 1, 0, 0, 0}, {4, 1, 0, 30, 0}});
    return f;
  }

  QTemporaryDir dir;
  FakeDialogs dialogs;
  std::unique_ptr<TForm1> window;
};
}  // namespace

TEST_F(Viewer, StartUpState) {
  EXPECT_EQ(EnabledButtons(), (QStringList{"SBOpen", "SBDevice", "SBHelp"}));
  EXPECT_EQ(window->statusPanel(0), "Откройте файл для просмотра");
  EXPECT_EQ(window->windowTitle(), "Визуализация данных");
  for (const char* on : {"MenuOpen", "MenuDevice", "MenuExit", "MenuHelp", "MenuFile", "MenuView", "MenuSettings"})
    EXPECT_TRUE(ItemEnabled(on)) << on;
  for (const char* off : {"CreateTextfile1", "N15", "N16", "N17", "MenuSer", "N14", "N6", "N12", "N3", "N4"})
    EXPECT_FALSE(ItemEnabled(off)) << off;
  EXPECT_FALSE(window->seriesPending());
}

TEST_F(Viewer, OneSeriesFileOpensStraightIntoTheSeries) {
  FileBuilder f(12345, 1000);
  f.Block(12, 7, {{3, 1, 10, 0, 0}, {3, 1, 10, 5, 0}, {3, 1, 10, 15, 0}});
  Open(Write("one.rad", f));
  EXPECT_TRUE(dialogs.errors.isEmpty());
  EXPECT_FALSE(window->formSer()->isVisible());
  EXPECT_FALSE(window->seriesPending());
  EXPECT_EQ(window->statusPanel(0), "Файл one.rad; Серия N 12");
  EXPECT_EQ(window->statusPanel(1), " ");
  EXPECT_EQ(Label("lblNpr"), "12345");
  EXPECT_EQ(Label("lblSw"), "10.00 * 10-5 Бк-1 * м3 * c-1");
  EXPECT_EQ(Label("Count"), "2");
  EXPECT_EQ(Label("NIsm"), "1");
  EXPECT_EQ(Label("lblActiv"), "4267±640");
  EXPECT_EQ(Label("TimBeg"), " 1 мар 10:00:00");
  EXPECT_EQ(Label("TimEnd"), " 1 мар 10:05:00");
  EXPECT_EQ(Label("TimIsm"), "300");
  QStringList expected = kAllButtons;
  expected.removeAll("SBSer");
  EXPECT_EQ(EnabledButtons(), expected);
  EXPECT_FALSE(ItemEnabled("MenuSer"));
  EXPECT_TRUE(ItemEnabled("N15"));
  EXPECT_EQ(window->formSer()->rowCount(), 0);
}

TEST_F(Viewer, ThreeSeriesPickTheSecond) {
  Open(Write("three.rad", ThreeSeries()));
  TFormSer* ser = window->formSer();
  ASSERT_TRUE(ser->isVisible());
  EXPECT_EQ(ser->windowTitle(), "Выбор серии");
  ASSERT_EQ(ser->rowCount(), 3);
  QTableWidget* list = ser->list();
  EXPECT_EQ(list->horizontalHeaderItem(2)->text(), "Начало измерений");
  EXPECT_EQ(list->item(1, 2)->text(), " 5 мар 07:04:09");
  EXPECT_EQ(list->item(1, 4)->text(), "1896");  // 2 measurements over 5400 s at 2.50
  EXPECT_EQ(list->item(0, 3)->text(), " 1 янв 01:00:00");
  EXPECT_EQ(window->statusPanel(0), "Просмотр файла three.rad");
  EXPECT_EQ(Label("lblNpr"), "400");
  EXPECT_EQ(Label("lblSw"), "2.50 * 10-5 Бк-1 * м3 * c-1");
  EXPECT_EQ(EnabledButtons(), (QStringList{"SBOpen", "SBDevice", "SBSer", "SBHelp"}));

  ASSERT_TRUE(QTest::qWaitForWindowExposed(ser));
  const QPoint row2 = list->visualItemRect(list->item(1, 1)).center();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row2);  // a view takes a double-click only after a press
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row2);
  EXPECT_FALSE(ser->isVisible());
  EXPECT_FALSE(window->seriesPending());
  EXPECT_EQ(window->statusPanel(0), "Файл three.rad; Серия N 58");
  EXPECT_EQ(window->series().MeasCount, 2);
  EXPECT_EQ(EnabledButtons(), kAllButtons);
  EXPECT_TRUE(ItemEnabled("MenuSer"));

  // "Серия" again: the series disappears at once, the same rows come back.
  window->SBSerClick();
  EXPECT_TRUE(ser->isVisible());
  EXPECT_TRUE(window->seriesPending());
  EXPECT_EQ(Label("Count"), "");
  EXPECT_EQ(Label("lblNpr"), "400");
  EXPECT_EQ(ser->rowCount(), 3);
}

TEST_F(Viewer, ClosingTheListWithoutAPick) {
  Open(Write("three.rad", ThreeSeries()));
  window->formSer()->close();
  EXPECT_EQ(window->statusPanel(0), "Откройте файл для просмотра");
  EXPECT_EQ(window->statusPanel(1), " ");
  EXPECT_EQ(Label("lblNpr"), "");
  EXPECT_EQ(Label("lblSw"), "");
  EXPECT_TRUE(window->findChild<QToolButton*>("SBSer")->isEnabled());
  window->SBSerClick();
  EXPECT_EQ(Label("lblNpr"), "400");
  EXPECT_EQ(window->formSer()->rowCount(), 3);
}

TEST_F(Viewer, CancellingTheOpenDialogWhileASeriesIsShown) {
  FileBuilder f(1, 1000);
  f.Block(1, 7, {{3, 1, 10, 0, 0}, {3, 1, 10, 5, 0}});
  Open(Write("a.rad", f));
  ASSERT_FALSE(window->seriesPending());
  window->SBOpenClick();  // no answer queued: cancelled
  EXPECT_TRUE(window->seriesPending());
  EXPECT_EQ(window->statusPanel(0), "Откройте файл для просмотра");
  EXPECT_EQ(EnabledButtons(), (QStringList{"SBOpen", "SBDevice", "SBHelp"}));
  for (const char* l : {"Count", "NIsm", "lblActiv", "lblNpr", "lblSw", "TimBeg"}) EXPECT_EQ(Label(l), "") << l;
}

TEST_F(Viewer, OneRecordSeries) {
  FileBuilder f(77, 1000);
  f.Block(3, 7, {{3, 1, 10, 0, 0}});
  Open(Write("single.rad", f));
  EXPECT_EQ(dialogs.errors, (QStringList{"Серия не определена. Нет  измерений"}));
  EXPECT_TRUE(window->seriesPending());
  EXPECT_EQ(window->statusPanel(0), "Файл single.rad; Серия N 3");
  EXPECT_EQ(Label("lblNpr"), "77");
  EXPECT_EQ(Label("lblSw"), "10.00 * 10-5 Бк-1 * м3 * c-1");
  EXPECT_EQ(EnabledButtons(), (QStringList{"SBOpen", "SBDevice", "SBHelp"}));
}

TEST_F(Viewer, BadFilesAndRecords) {
  // A file that cannot be read is named in an error box; no empty list pretends success.
  Open(dir.filePath("missing.rad"));
  ASSERT_EQ(dialogs.errors.size(), 1);
  EXPECT_TRUE(dialogs.errors[0].startsWith("Невозможно открыть файл ")) << dialogs.errors[0].toStdString();
  EXPECT_TRUE(dialogs.errors[0].endsWith("missing.rad"));
  EXPECT_FALSE(window->formSer()->isVisible());
  EXPECT_EQ(window->statusPanel(0), "Откройте файл для просмотра");

  // An empty file is read fine and simply has no series: the empty list.
  Open(Write("empty.rad", FileBuilder(0, 0)));
  EXPECT_TRUE(window->formSer()->isVisible());
  EXPECT_EQ(window->formSer()->rowCount(), 0);
  window->formSer()->close();

  // A first record without a date: the general error report, identity not filled.
  FileBuilder bad(5, 1000);
  bad.Block(1, 1, {{2, 29, 10, 0, 0}, {3, 1, 10, 5, 0}});
  Open(Write("bad.rad", bad));
  EXPECT_EQ(dialogs.exceptions, (QStringList{"Invalid argument to date encode"}));
  EXPECT_EQ(window->statusPanel(0), "Файл bad.rad; Серия N 1");
  EXPECT_EQ(Label("lblNpr"), "");
  EXPECT_TRUE(window->seriesPending());

  // A bad record in the middle: one message per bad measurement, the series is shown.
  dialogs.errors.clear();
  FileBuilder mid(5, 1000);
  mid.Block(1, 7, {{3, 1, 10, 0, 0}, {3, 1, 10, 0x3D, 0}, {3, 1, 10, 10, 0}});
  Open(Write("mid.rad", mid));
  EXPECT_EQ(dialogs.errors, (QStringList{"Ошибка в файле. № изм=1  Мес=3  День=1  Час=10  Мин=61  Сек=0"}));
  EXPECT_FALSE(window->seriesPending());
}

TEST_F(Viewer, HelpOpensAtItsTopic) {
  window->findChild<QToolButton*>("SBHelp")->click();
  HelpWindow* help = window->helpWindow();
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->isVisible());
  EXPECT_EQ(help->browser()->source().fragment(), "About_Vantix");
  const QString text = help->browser()->toPlainText();
  EXPECT_TRUE(text.contains("О программе"));
  EXPECT_TRUE(text.contains("ЭРОА"));
}

TEST_F(Viewer, FileNamedOnTheCommandLine) {
  FileBuilder f(9, 1000);
  f.Block(4, 7, {{3, 1, 10, 0, 0}, {3, 1, 10, 5, 0}});
  window->OpenFromPath(Write("arg.rad", f));
  EXPECT_EQ(window->statusPanel(0), "Файл arg.rad; Серия N 4");
  EXPECT_EQ(Label("lblNpr"), "9");
}

namespace {
FileBuilder FiveMeasurements() {
  FileBuilder f(1, 1000);
  f.Block(1, 7, {{3, 1, 10, 0, 0}, {3, 1, 10, 5, 0}, {3, 1, 10, 15, 0}, {3, 1, 10, 20, 0}, {3, 1, 10, 40, 0},
                 {3, 1, 10, 45, 0}});
  return f;
}
}  // namespace

TEST_F(Viewer, KeysActOnlyWhileASeriesIsShown) {
  QTest::keyClick(window.get(), Qt::Key_End);
  QTest::keyClick(window.get(), Qt::Key_6, Qt::KeypadModifier);
  EXPECT_EQ(window->view().CursorIndex, 0);
  EXPECT_EQ(window->statusPanel(1), "");

  Open(Write("five.rad", FiveMeasurements()));
  ASSERT_EQ(window->view().CursorIndex, 1);
  QWidget* focus = window->findChild<QToolButton*>("SBOpen");
  focus->setFocus();
  QTest::keyClick(focus, Qt::Key_End);
  EXPECT_EQ(window->view().CursorIndex, 5);
  EXPECT_EQ(Label("NIsm"), "5");
  QTest::keyClick(focus, Qt::Key_4, Qt::KeypadModifier);
  EXPECT_EQ(window->view().CursorIndex, 4);
  QTest::keyClick(focus, Qt::Key_4);  // the digit row is not the keypad
  EXPECT_EQ(window->view().CursorIndex, 4);
  QTest::keyClick(focus, Qt::Key_Home);
  EXPECT_EQ(window->view().CursorIndex, 1);
  QTest::keyClick(focus, Qt::Key_Left);  // arrows are not used
  QTest::keyClick(focus, Qt::Key_6, Qt::KeypadModifier);
  EXPECT_EQ(window->view().CursorIndex, 2);
}

TEST_F(Viewer, EdgesOfTheVisibleRegion) {
  Open(Write("five.rad", FiveMeasurements()));
  window->SBToEndClick();
  window->SBToRightClick();
  EXPECT_EQ(window->view().CursorIndex, 5);
  EXPECT_EQ(window->statusPanel(1), "Это последнее измерение в области видимости ");
  window->SBToLeftClick();
  EXPECT_EQ(window->statusPanel(1), " ");
  window->SBToHomeClick();
  window->SBToLeftClick();
  EXPECT_EQ(window->view().CursorIndex, 1);
  EXPECT_EQ(window->statusPanel(1), "Это первое измерение в области видимости ");
}

TEST_F(Viewer, ZoomThenInitialViewKeepsTheCursor) {
  Open(Write("five.rad", FiveMeasurements()));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  rad::PaintBox* box = window->paintBox();
  const rad::DecodedSeries& s = window->series();
  auto xOf = [&](int i) { return static_cast<int>(rad::CursorXOf(window->view(), s, i)); };
  window->findChild<QToolButton*>("SBMasGS")->click();
  EXPECT_EQ(window->statusPanel(1), "Укажите на графике мышью область видимости ");
  const int x4 = xOf(4), x2 = xOf(2);
  QTest::mouseClick(box, Qt::RightButton, {}, QPoint(x4, 50));  // any button, second corner first
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(x2, 200));
  EXPECT_EQ(window->view().FirstVisible, 2);
  EXPECT_EQ(window->view().VisibleCount, 3);
  EXPECT_EQ(window->view().CursorIndex, 2);
  EXPECT_EQ(Label("NIsm"), "2");
  EXPECT_EQ(window->view().VisibleRange, 4267);  // the largest activity of 2..4 (300 s)
  window->SBToEndClick();
  EXPECT_EQ(window->view().CursorIndex, 4);
  window->findChild<QToolButton*>("SBMasGA")->click();
  EXPECT_EQ(window->view().FirstVisible, 1);
  EXPECT_EQ(window->view().VisibleCount, 5);
  EXPECT_EQ(window->view().CursorIndex, 4);
  // A normal press picks the measurement under it.
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(xOf(3), 100));
  EXPECT_EQ(window->view().CursorIndex, 3);
  EXPECT_EQ(Label("NIsm"), "3");
}

namespace {
// Clicks the cell of measurement m in the table window's grid.
void ClickTableRow(rad::TFormTable* table, int m) {
  QTableView* grid = table->grid();
  const QRect cell = grid->visualRect(grid->model()->index(m - 1, 1));
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
}
}  // namespace

TEST_F(Viewer, TableWindowFollowsTheCursorAndKeepsItInTheRegion) {
  Open(Write("five.rad", FiveMeasurements()));
  window->SBToRightClick();
  window->findChild<QToolButton*>("SBTab")->click();
  rad::TFormTable* table = window->formTable();
  ASSERT_TRUE(table->isVisible());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(table));
  EXPECT_EQ(table->currentRow(), 2);
  window->SBToRightClick();
  EXPECT_EQ(table->currentRow(), 3);

  // Zoom to 2..4, then click rows inside, above and below the region.
  const rad::DecodedSeries& s = window->series();
  window->SBMasGSClick();
  window->GetPos(static_cast<int>(rad::CursorXOf(window->view(), s, 2)), 10);
  window->GetPos(static_cast<int>(rad::CursorXOf(window->view(), s, 4)), 10);
  ASSERT_EQ(window->view().FirstVisible, 2);
  QApplication::processEvents();  // the zoomed graph is painted before the next click
  ClickTableRow(table, 4);
  EXPECT_EQ(window->view().CursorIndex, 4);
  EXPECT_EQ(Label("NIsm"), "4");
  EXPECT_EQ(Label("TimIsm"), "1200");
  EXPECT_EQ(window->paintBox()->cursorX(), rad::CursorXOf(window->view(), s, 4));

  ClickTableRow(table, 1);  // above: cursor to the first visible, panel and line unchanged
  EXPECT_EQ(window->statusPanel(1), "Это первое измерение в области видимости ");
  EXPECT_EQ(window->view().CursorIndex, 2);
  EXPECT_EQ(Label("NIsm"), "4");
  EXPECT_EQ(table->currentRow(), 4);
  EXPECT_EQ(window->paintBox()->cursorX(), rad::CursorXOf(window->view(), s, 4));

  ClickTableRow(table, 5);  // below
  EXPECT_EQ(window->statusPanel(1), "Это последнее измерение в области видимости ");
  EXPECT_EQ(window->view().CursorIndex, 4);
  EXPECT_EQ(table->currentRow(), 4);

  // Opening another file closes the table window.
  window->SBOpenClick();
  EXPECT_FALSE(table->isVisible());
}

TEST_F(Viewer, AveragingAsksForTheRange) {
  Open(Write("five.rad", FiveMeasurements()));
  int asked = 0;
  dialogs.onExec = [&](QDialog& d) {
    ++asked;
    auto* range = qobject_cast<rad::TFormDialog*>(&d);
    EXPECT_NE(range, nullptr);
    if (!range) return false;
    EXPECT_TRUE(range->item(1)->isChecked());
    range->okButton()->click();
    return d.result() == QDialog::Accepted;
  };
  window->findChild<QToolButton*>("SBMiddle")->click();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(window->RangeFirst(), 1);
  EXPECT_EQ(window->RangeLast(), 5);
  // 5 measurements over 2700 s at 10.00: 5 * 1.28e9 / (2700 * 1000) = 2370.4
  EXPECT_EQ(Label("usrznach"), "2370");
  EXPECT_EQ(Label("usrnach"), "1");
  EXPECT_EQ(Label("usrkon"), "5");

  dialogs.onExec = nullptr;  // cancelled: nothing changes
  window->SBMiddleClick();
  EXPECT_EQ(Label("usrznach"), "2370");
}

TEST_F(Viewer, SavingTheTable) {
  Open(Write("five.rad", FiveMeasurements()));
  dialogs.onExec = [](QDialog& d) {
    qobject_cast<rad::TFormDialog*>(&d)->okButton()->click();
    return true;
  };
  const QString target = dir.filePath("out.txt");
  dialogs.saveAnswers.push_back(target);
  window->SBSaveTableClick();
  ASSERT_EQ(dialogs.saveProposals.size(), 1);
  EXPECT_EQ(dialogs.saveProposals[0], dir.filePath("five.txt"));
  QFile saved(target);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  const QByteArray bytes = saved.readAll();
  EXPECT_EQ(bytes.count("\r\n"), 6 + 5);
  EXPECT_TRUE(bytes.startsWith("\x94\xa0\xa9\xab five.rad; \x91\xa5\xe0\xa8\xef N 1\r\n"));
  EXPECT_TRUE(dialogs.errors.isEmpty());

  // A report that cannot be written says so and names the file.
  const QString bad = dir.filePath("no/such/folder/out.txt");
  dialogs.saveAnswers.push_back(bad);
  window->SBSaveTableClick();
  ASSERT_EQ(dialogs.errors.size(), 1);
  EXPECT_TRUE(dialogs.errors[0].startsWith("Невозможно сохранить файл " + bad));
}

TEST_F(Viewer, PrintingGoesToThePrinterChosenInTheSetUp) {
  Open(Write("five.rad", FiveMeasurements()));
  QPrinter& printer = window->printer();
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(dir.filePath("graph.pdf"));
  window->findChild<QToolButton*>("SBPrintGr")->click();
  EXPECT_TRUE(dialogs.errors.isEmpty());
  EXPECT_GT(QFileInfo(dir.filePath("graph.pdf")).size(), 0);
  EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Portrait);

  dialogs.onExec = [](QDialog& d) {
    qobject_cast<rad::TFormDialog*>(&d)->okButton()->click();
    return true;
  };
  printer.setOutputFileName(dir.filePath("table.pdf"));
  window->SBPrintTableClick();
  EXPECT_TRUE(dialogs.errors.isEmpty());
  EXPECT_GT(QFileInfo(dir.filePath("table.pdf")).size(), 0);

  // A printer that cannot start a job: the user is told.
  printer.setOutputFileName(dir.filePath("missing/dir/x.pdf"));
  window->SBPrintTableClick();
  window->SBPrintGrClick();
  EXPECT_EQ(dialogs.errors, (QStringList{"Ошибка печати", "Ошибка печати"}));

  window->findChild<QToolButton*>("SBPrintSetup")->click();
  EXPECT_EQ(dialogs.printerSetups, 1);
}

TEST_F(Viewer, RadreportWritesTheSameReportAsTheWindow) {
  const QString sample = QStringLiteral(RAD_SAMPLES_DIR "/one-series.rad");
  Open(sample);
  ASSERT_FALSE(window->seriesPending());
  dialogs.onExec = [](QDialog& d) {
    auto* range = qobject_cast<rad::TFormDialog*>(&d);
    range->item(2)->click();
    range->edBeg()->setValue(2);
    range->edEnd()->setValue(4);
    range->okButton()->click();
    return d.result() == QDialog::Accepted;
  };
  const QString fromWindow = dir.filePath("window.txt");
  dialogs.saveAnswers.push_back(fromWindow);
  window->SBSaveTableClick();
  ASSERT_EQ(window->RangeFirst(), 2);
  ASSERT_EQ(window->RangeLast(), 4);

  const QString fromCli = dir.filePath("cli.txt");
  QProcess cli;
  cli.start(QStringLiteral(RADREPORT_BIN),
            {sample, "--series", "1", "--report", fromCli, "--range", "2-4"});
  ASSERT_TRUE(cli.waitForFinished(10000));
  ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
  QFile a(fromWindow), b(fromCli);
  ASSERT_TRUE(a.open(QIODevice::ReadOnly));
  ASSERT_TRUE(b.open(QIODevice::ReadOnly));
  const QByteArray windowBytes = a.readAll();
  EXPECT_EQ(windowBytes.count("\r\n"), 6 + 3);
  EXPECT_EQ(windowBytes, b.readAll());
}

TEST_F(Viewer, LinkProgramStartsBesideTheViewerOrNotAtAll) {
  QTemporaryDir viewerDir, emptyDir;
  const QString marker = viewerDir.filePath("started");
  QFile script(viewerDir.filePath("radcomm"));
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  script.write(("#!/bin/sh\ntouch '" + marker + "'\n").toUtf8());
  script.close();
  script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

  window->setLinkSearch(emptyDir.path(), emptyDir.path());
  window->findChild<QToolButton*>("SBDevice")->click();
  EXPECT_EQ(window->lastStartedLinkProgram(), "");
  EXPECT_TRUE(dialogs.errors.isEmpty());
  EXPECT_EQ(window->statusPanel(0), "Откройте файл для просмотра");

  window->setLinkSearch(viewerDir.path(), emptyDir.path());
  window->findChild<QToolButton*>("SBDevice")->click();
  EXPECT_EQ(window->lastStartedLinkProgram(), viewerDir.filePath("radcomm"));
  for (int i = 0; i < 100 && !QFile::exists(marker); ++i) QTest::qWait(50);
  EXPECT_TRUE(QFile::exists(marker));  // started as a process of its own, not waited for
  EXPECT_TRUE(window->isVisible());
}
