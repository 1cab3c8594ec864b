/*
 * Follows a measurement file from opening to what the window shows. A file with one series goes
 * straight to the graph and labels; one with several stops at the series window until a row is
 * picked; missing, empty or damaged files end in messages or an empty list. The tests build their
 * files with FileBuilder, queue the answers in the fake dialogs and then read labels, status
 * panels and enabled buttons. The last test compares the command line start with the open dialog
 * by image.
 */
#include "viewer/shell/tests/viewer_fixture.h"

// A measurement is the span between two neighbouring records, so three records give two
// measurements, the first from 10:00 to 10:05, or 300 s. The expected activity fits 128 / (300 *
// 10.00e-5) = 4267, and its error of 640 is 15 % of that.
TEST_F(Viewer, OneSeriesFileOpensStraightIntoTheSeries) {
  FileBuilder f(12345, 1000);
  f.block(12, 7, {{3, 1, 10, 0, 0}, {3, 1, 10, 5, 0}, {3, 1, 10, 15, 0}});
  open(write("one.rad", f));
  EXPECT_TRUE(dialogs.errors.isEmpty());
  EXPECT_FALSE(window->seriesWindow()->isVisible());
  EXPECT_FALSE(window->seriesPending());
  EXPECT_EQ(window->statusPanel(0), "Файл one.rad; Серия N 12");
  EXPECT_EQ(window->statusPanel(1), " ");
  EXPECT_EQ(label("instrumentNumber"), "12345");
  EXPECT_EQ(label("sensitivity"), "10.00 * 10-5 Бк-1 * м3 * c-1");
  EXPECT_EQ(label("measurementCount"), "2");
  EXPECT_EQ(label("measurementNumber"), "1");
  EXPECT_EQ(label("activity"), "4267±640");
  EXPECT_EQ(label("startTime"), " 1 мар 10:00:00");
  EXPECT_EQ(label("endTime"), " 1 мар 10:05:00");
  EXPECT_EQ(label("exposure"), "300");
  QStringList expected = kAllButtons;
  // With a single series there is nothing to choose from, so the series button and its menu item
  // stay off and the list gets no rows.
  expected.removeAll("seriesButton");
  EXPECT_EQ(enabledButtons(), expected);
  EXPECT_FALSE(itemEnabled("seriesItem"));
  EXPECT_TRUE(itemEnabled("printMenu"));
  EXPECT_EQ(window->seriesWindow()->rowCount(), 0);
}

TEST_F(Viewer, ThreeSeriesPickTheSecond) {
  open(write("three.rad", threeSeries()));
  SeriesWindow* ser = window->seriesWindow();
  ASSERT_TRUE(ser->isVisible());
  EXPECT_EQ(ser->windowTitle(), "Выбор серии");
  ASSERT_EQ(ser->rowCount(), 3);
  QTableWidget* list = ser->list();
  EXPECT_EQ(list->horizontalHeaderItem(2)->text(), "Начало измерений");
  EXPECT_EQ(list->item(1, 2)->text(), " 5 мар 07:04:09");
  // The same arithmetic as for a single measurement: 256 / (5400 * 2.50e-5) = 1896.
  EXPECT_EQ(list->item(1, 4)->text(), "1896");  // 2 measurements over 5400 s at 2.50
  EXPECT_EQ(list->item(0, 3)->text(), " 1 янв 01:00:00");
  EXPECT_EQ(window->statusPanel(0), "Просмотр файла three.rad");
  EXPECT_EQ(label("instrumentNumber"), "400");
  EXPECT_EQ(label("sensitivity"), "2.50 * 10-5 Бк-1 * м3 * c-1");
  // While the list waits for a pick, the commands that need a series are off; the instrument's
  // number and sensitivity are already shown, since they belong to the file.
  EXPECT_EQ(enabledButtons(), (QStringList{"openButton", "linkButton", "seriesButton", "helpButton"}));

  ASSERT_TRUE(QTest::qWaitForWindowExposed(ser));
  const QPoint row2 = list->visualItemRect(list->item(1, 1)).center();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row2);  // a view takes a double-click only after a press
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row2);
  EXPECT_FALSE(ser->isVisible());
  EXPECT_FALSE(window->seriesPending());
  EXPECT_EQ(window->statusPanel(0), "Файл three.rad; Серия N 58");
  EXPECT_EQ(window->series().measCount, 2);
  EXPECT_EQ(enabledButtons(), kAllButtons);
  EXPECT_TRUE(itemEnabled("seriesItem"));

  // "Серия" again: the series disappears at once, the same rows come back.
  window->showSeriesList();
  EXPECT_TRUE(ser->isVisible());
  // Going back to the list drops the measurement labels but keeps those of the instrument.
  EXPECT_TRUE(window->seriesPending());
  EXPECT_EQ(label("measurementCount"), "");
  EXPECT_EQ(label("instrumentNumber"), "400");
  EXPECT_EQ(ser->rowCount(), 3);
}

// Without a mouse: the list opens on its first row; Enter picks like a double-click.
TEST_F(Viewer, SeriesListByKeyboard) {
  open(write("three.rad", threeSeries()));
  SeriesWindow* ser = window->seriesWindow();
  // Keyboard focus is given only inside the active window, so the checks have to wait for
  // activation.
  ser->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(ser));
  QTableWidget* list = ser->list();
  EXPECT_TRUE(list->hasFocus());
  ASSERT_EQ(list->selectionModel()->selectedRows().size(), 1);
  EXPECT_EQ(list->selectionModel()->selectedRows()[0].row(), 0);
  // One step down from row 0 selects the second series, number 58.
  QTest::keyClick(list, Qt::Key_Down);
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_FALSE(ser->isVisible());
  EXPECT_EQ(window->statusPanel(0), "Файл three.rad; Серия N 58");

  window->showSeriesList();
  ser->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(ser));
  // A reopened list starts at the first row again, not at the series picked before; two steps down
  // therefore reach number 59.
  EXPECT_EQ(list->selectionModel()->selectedRows()[0].row(), 0);
  QTest::keyClick(list, Qt::Key_Down);
  QTest::keyClick(list, Qt::Key_Down);
  // The keypad's Enter has a key code of its own, different from Return, and must pick a row as
  // well.
  QTest::keyClick(list, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(window->statusPanel(0), "Файл three.rad; Серия N 59");
}

// Closing the list clears the panel and the prompt returns, but the file is not forgotten: the
// series button stays on, and showing the list again restores the three rows and the instrument
// number without another open dialog.
TEST_F(Viewer, ClosingTheListWithoutAPick) {
  open(write("three.rad", threeSeries()));
  window->seriesWindow()->close();
  EXPECT_EQ(window->statusPanel(0), "Откройте файл для просмотра");
  EXPECT_EQ(window->statusPanel(1), " ");
  EXPECT_EQ(label("instrumentNumber"), "");
  EXPECT_EQ(label("sensitivity"), "");
  EXPECT_TRUE(window->findChild<QToolButton*>("seriesButton")->isEnabled());
  window->showSeriesList();
  EXPECT_EQ(label("instrumentNumber"), "400");
  EXPECT_EQ(window->seriesWindow()->rowCount(), 3);
}

// A cancelled open dialog does not return to the series shown before. The window is emptied, and
// the buttons go back to the set available at start.
TEST_F(Viewer, CancellingTheOpenDialogWhileASeriesIsShown) {
  FileBuilder f(1, 1000);
  f.block(1, 7, {{3, 1, 10, 0, 0}, {3, 1, 10, 5, 0}});
  open(write("a.rad", f));
  ASSERT_FALSE(window->seriesPending());
  window->openFile();  // no answer queued: cancelled
  EXPECT_TRUE(window->seriesPending());
  EXPECT_EQ(window->statusPanel(0), "Откройте файл для просмотра");
  EXPECT_EQ(enabledButtons(), (QStringList{"openButton", "linkButton", "helpButton"}));
  for (const char* l :
       {"measurementCount", "measurementNumber", "activity", "instrumentNumber", "sensitivity", "startTime"})
    EXPECT_EQ(label(l), "") << l;
}

// One record has no neighbour to form a span with, so there are no measurements. The error is
// shown, yet the status text and the instrument labels are filled, while the graph commands stay
// off.
TEST_F(Viewer, OneRecordSeries) {
  FileBuilder f(77, 1000);
  f.block(3, 7, {{3, 1, 10, 0, 0}});
  open(write("single.rad", f));
  EXPECT_EQ(dialogs.errors, (QStringList{"Серия не определена. Нет  измерений"}));
  EXPECT_TRUE(window->seriesPending());
  EXPECT_EQ(window->statusPanel(0), "Файл single.rad; Серия N 3");
  EXPECT_EQ(label("instrumentNumber"), "77");
  EXPECT_EQ(label("sensitivity"), "10.00 * 10-5 Бк-1 * м3 * c-1");
  EXPECT_EQ(enabledButtons(), (QStringList{"openButton", "linkButton", "helpButton"}));
}

// Four kinds of trouble pass through one window in turn: a missing file, an empty one, a bad first
// record and a bad middle record. Each must leave the window able to open the next.
TEST_F(Viewer, BadFilesAndRecords) {
  // A file that cannot be read is named in an error box; no empty list pretends success.
  open(dir.filePath("missing.rad"));
  ASSERT_EQ(dialogs.errors.size(), 1);
  EXPECT_TRUE(dialogs.errors[0].startsWith("Невозможно открыть файл ")) << dialogs.errors[0].toStdString();
  EXPECT_TRUE(dialogs.errors[0].endsWith("missing.rad: нет такого файла или папки"));
  EXPECT_FALSE(window->seriesWindow()->isVisible());
  EXPECT_EQ(window->statusPanel(0), "Откройте файл для просмотра");

  // An empty file is read fine and simply has no series: the empty list.
  open(write("empty.rad", FileBuilder(0, 0)));
  EXPECT_TRUE(window->seriesWindow()->isVisible());
  EXPECT_EQ(window->seriesWindow()->rowCount(), 0);
  window->seriesWindow()->close();

  // A first record without a date: the general error report, identity not filled.
  FileBuilder bad(5, 1000);
  bad.block(1, 1, {{2, 29, 10, 0, 0}, {3, 1, 10, 5, 0}});
  open(write("bad.rad", bad));
  EXPECT_EQ(dialogs.exceptions, (QStringList{"Invalid argument to date encode"}));
  // The status text is set before the date fails and the instrument labels would be filled after
  // it, so the first shows the file and the second is empty.
  EXPECT_EQ(window->statusPanel(0), "Файл bad.rad; Серия N 1");
  EXPECT_EQ(label("instrumentNumber"), "");
  EXPECT_TRUE(window->seriesPending());

  // A bad record in the middle: one message per bad measurement, the series is shown.
  dialogs.errors.clear();
  FileBuilder mid(5, 1000);
  // 0x3D is 61, not a valid minute, and the message prints it as "Мин=61". The record borders on
  // both of its neighbours, yet just one message is expected.
  mid.block(1, 7, {{3, 1, 10, 0, 0}, {3, 1, 10, 0x3D, 0}, {3, 1, 10, 10, 0}});
  open(write("mid.rad", mid));
  EXPECT_EQ(dialogs.errors, (QStringList{"Ошибка в файле. № изм=1  Мес=3  День=1  Час=10  Мин=61  Сек=0"}));
  EXPECT_FALSE(window->seriesPending());
}

TEST_F(Viewer, FileNamedOnTheCommandLine) {
  FileBuilder f(9, 1000);
  f.block(4, 7, {{3, 1, 10, 0, 0}, {3, 1, 10, 5, 0}});
  // The path is handed over as bytes in the file system's encoding, as a program receives its
  // arguments, not as a QString.
  window->openFromBytes(QFile::encodeName(write("arg.rad", f)).toStdString());
  EXPECT_EQ(window->statusPanel(0), "Файл arg.rad; Серия N 4");
  EXPECT_EQ(label("instrumentNumber"), "9");
}

// `radplot FILE` must show what «Файл › Открыть» of the same file shows, to the pixel.
TEST(ViewerStart, FileOnTheCommandLineShowsTheOpenDialogsFirstView) {
  // This is a plain TEST without the Viewer fixture, so it sets up the fonts and builds both
  // windows itself.
  rad::viewer::shell::installViewerFonts();
  for (const char* name : {"one-series.rad", "bad-record.rad", "three-series.rad", "whole-memory.rad"}) {
    const QString path = QStringLiteral(RAD_SAMPLES_DIR "/") + name;
    // Brings either window to a comparable state: the first series is picked if the list is open,
    // and pending events are handled so that the graph has its final size and content before it is
    // grabbed.
    auto firstView = [](MainWindow& w) {
      if (w.seriesWindow()->isVisible()) {  // several series: the first one picked
        w.seriesWindow()->list()->selectRow(0);
        w.seriesWindow()->rowDoubleClicked();
      }
      QCoreApplication::processEvents();
      return w.graphWidget()->grab().toImage();
    };
    // Declared before the window that holds on to it by reference, so it is destroyed after that
    // window.
    FakeDialogs atStartDialogs;
    MainWindow atStart(atStartDialogs);
    atStart.show();  // as main() does
    atStart.createSecondaryWindows();
    atStart.openAtStart(path.toStdString());
    // Opening at start may finish later, from the event loop, so the test keeps the loop running
    // until the file name appears.
    QTRY_VERIFY(atStart.fileName() == path);
    const QImage fromArgument = firstView(atStart);

    FakeDialogs dialogs;
    MainWindow opened(dialogs);
    opened.show();
    opened.createSecondaryWindows();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&opened));
    dialogs.openAnswers.push_back(path);
    opened.openFile();
    const QImage fromDialog = firstView(opened);

    // Without a shown series, two blank graphs could match and prove nothing.
    ASSERT_FALSE(opened.seriesPending()) << name;
    // Scale and size are compared before the pixels, so that a mismatch says more than that the
    // images differ.
    EXPECT_EQ(atStart.view().vScale, opened.view().vScale) << name;
    EXPECT_EQ(atStart.graphWidget()->size(), opened.graphWidget()->size()) << name;
    EXPECT_TRUE(fromArgument == fromDialog) << name;
  }
}
