#include "viewer_fixture.h"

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

// Without a mouse: the list opens on its first row; Enter picks like a double-click.
TEST_F(Viewer, SeriesListByKeyboard) {
  Open(Write("three.rad", ThreeSeries()));
  TFormSer* ser = window->formSer();
  ser->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(ser));
  QTableWidget* list = ser->list();
  EXPECT_TRUE(list->hasFocus());
  ASSERT_EQ(list->selectionModel()->selectedRows().size(), 1);
  EXPECT_EQ(list->selectionModel()->selectedRows()[0].row(), 0);
  QTest::keyClick(list, Qt::Key_Down);
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_FALSE(ser->isVisible());
  EXPECT_EQ(window->statusPanel(0), "Файл three.rad; Серия N 58");

  window->SBSerClick();
  ser->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(ser));
  EXPECT_EQ(list->selectionModel()->selectedRows()[0].row(), 0);
  QTest::keyClick(list, Qt::Key_Down);
  QTest::keyClick(list, Qt::Key_Down);
  QTest::keyClick(list, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(window->statusPanel(0), "Файл three.rad; Серия N 59");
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
  EXPECT_TRUE(dialogs.errors[0].endsWith("missing.rad: нет такого файла или папки"));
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

TEST_F(Viewer, FileNamedOnTheCommandLine) {
  FileBuilder f(9, 1000);
  f.Block(4, 7, {{3, 1, 10, 0, 0}, {3, 1, 10, 5, 0}});
  window->OpenFromPath(Write("arg.rad", f));
  EXPECT_EQ(window->statusPanel(0), "Файл arg.rad; Серия N 4");
  EXPECT_EQ(Label("lblNpr"), "9");
}

// `radplot FILE` must show what «Файл › Открыть» of the same file shows, to the pixel.
TEST(ViewerStart, FileOnTheCommandLineShowsTheOpenDialogsFirstView) {
  InstallViewerFonts();
  for (const char* name : {"one-series.rad", "bad-record.rad", "three-series.rad", "whole-memory.rad"}) {
    const QString path = QStringLiteral(RAD_SAMPLES_DIR "/") + name;
    auto firstView = [](TForm1& w) {
      if (w.formSer()->isVisible()) {  // several series: the first one picked
        w.formSer()->list()->selectRow(0);
        w.formSer()->LVserDblClick();
      }
      QCoreApplication::processEvents();
      return w.paintBox()->grab().toImage();
    };
    FakeDialogs atStartDialogs;
    TForm1 atStart(atStartDialogs);
    atStart.show();  // as main() does
    atStart.CreateSecondaryWindows();
    atStart.openAtStart(path.toStdString());
    QTRY_VERIFY(atStart.FileName() == path);
    const QImage fromArgument = firstView(atStart);

    FakeDialogs dialogs;
    TForm1 opened(dialogs);
    opened.show();
    opened.CreateSecondaryWindows();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&opened));
    dialogs.openAnswers.push_back(path);
    opened.SBOpenClick();
    const QImage fromDialog = firstView(opened);

    ASSERT_FALSE(opened.seriesPending()) << name;
    EXPECT_EQ(atStart.view().VScale, opened.view().VScale) << name;
    EXPECT_EQ(atStart.paintBox()->size(), opened.paintBox()->size()) << name;
    EXPECT_TRUE(fromArgument == fromDialog) << name;
  }
}
