/*
 * Checks the main window itself: which commands are enabled in each state, which keys act, whether
 * texts fit, where windows are placed, and how the help and the link program start. The tests
 * press buttons and keys and then read labels, actions and window geometry. Shortcut checks wait
 * until the window is active, and the status panel checks let pending events run after a change,
 * since the layout follows only then. A file with several series first leaves the series list
 * open, and a series is shown once one is chosen there.
 */
#include "viewer/shell/tests/viewer_fixture.h"

#include "viewer/shell/fitted_label.h"

TEST_F(Viewer, StartUpState) {
  // The whole list is compared, so a button enabled too early fails here as surely as one left
  // disabled.
  EXPECT_EQ(enabledButtons(), (QStringList{"openButton", "linkButton", "helpButton"}));
  EXPECT_EQ(window->statusPanel(0), "Откройте файл для просмотра");
  EXPECT_EQ(window->windowTitle(), "Визуализация данных");
  for (const char* on : {"openItem", "linkItem", "exitItem", "helpItem", "fileMenu", "viewMenu", "settingsMenu"})
    EXPECT_TRUE(itemEnabled(on)) << on;
  for (const char* off : {"saveReportItem", "saveGraphAsAction", "printMenu", "printTableItem", "printGraphItem",
                          "seriesItem", "tableItem", "firstItem", "averageItem", "printerSetupItem", "colorsItem"})
    EXPECT_FALSE(itemEnabled(off)) << off;
  EXPECT_FALSE(window->seriesPending());
}

TEST_F(Viewer, KeysActOnlyWhileASeriesIsShown) {
  QTest::keyClick(window.get(), Qt::Key_End);
  QTest::keyClick(window.get(), Qt::Key_6, Qt::KeypadModifier);
  // With no series there is no cursor: 0 lies outside the measurement numbers, which start at 1,
  // and panel 1 stays empty because no step was tried.
  EXPECT_EQ(window->view().cursorIndex, 0);
  EXPECT_EQ(window->statusPanel(1), "");

  open(write("five.rad", fiveMeasurements()));
  ASSERT_EQ(window->view().cursorIndex, 1);
  QWidget* focus = window->findChild<QToolButton*>("openButton");
  // The keys go to a focused button and not to the window, to show that they work even when a
  // child has the focus.
  focus->setFocus();
  QTest::keyClick(focus, Qt::Key_End);
  EXPECT_EQ(window->view().cursorIndex, 5);
  EXPECT_EQ(label("measurementNumber"), "5");
  // Keypad 4 steps back, 5 to 4; only the keypad modifier tells it from the 4 of the digit row
  // tried next.
  QTest::keyClick(focus, Qt::Key_4, Qt::KeypadModifier);
  EXPECT_EQ(window->view().cursorIndex, 4);
  QTest::keyClick(focus, Qt::Key_4);  // the digit row is not the keypad
  EXPECT_EQ(window->view().cursorIndex, 4);
  QTest::keyClick(focus, Qt::Key_Home);
  EXPECT_EQ(window->view().cursorIndex, 1);
  QTest::keyClick(focus, Qt::Key_Left);  // arrows are not used
  QTest::keyClick(focus, Qt::Key_6, Qt::KeypadModifier);
  EXPECT_EQ(window->view().cursorIndex, 2);
}

// At the design size, with the Liberation faces, the longest texts fit whole.
TEST_F(Viewer, LongestTextsFitAtTheDesignSize) {
  const QString undefined = QString::fromUtf8(rad::viewer::data::kUndefinedText);
  auto* mean = window->findChild<QLabel*>("rangeMean");
  mean->setText(undefined);
  // The size hint is the width the whole text needs, so a hint no wider than the label means
  // nothing is cut.
  EXPECT_LE(mean->sizeHint().width(), mean->width());
  auto* activity = window->findChild<QLabel*>("activity");
  activity->setText("65535±9830");
  EXPECT_LE(activity->sizeHint().width(), activity->width());
  activity->clear();

  SeriesWindow* ser = window->seriesWindow();
  ser->addRow({"1", "65535", undefined.toStdString(), undefined.toStdString(), undefined.toStdString()});
  QTableWidget* list = ser->list();
  QStyleOptionViewItem option;
  option.initFrom(list);
  // initFrom does not set the option's font, so the list's own is put in; otherwise the delegate
  // could measure with another face.
  option.font = list->font();
  for (int c = 0; c < 5; ++c) {
    const QModelIndex cell = list->model()->index(0, c);
    EXPECT_LE(list->itemDelegate()->sizeHint(option, cell).width(), list->columnWidth(c)) << c;
    EXPECT_LE(list->horizontalHeader()->sectionSizeHint(c), list->columnWidth(c)) << c;
  }
  EXPECT_GE(list->columnWidth(4), 75);
  ser->clearRows();
}

// A file's long name in status panel 0: cut in its middle at the design size, with the
// series number and the room for panel 1's longest message kept; whole when maximised.
TEST_F(Viewer, ALongFileNameTakesTheRoomThereIs) {
  const std::string name = "измерения-станции-север-корпус-2-подвал-помещение-14-" + std::string(30, 'x') + ".rad";
  open(write(name.c_str(), FileBuilder(12, 250).block(3, 4, {{3, 1, 10, 0, 0}, {3, 1, 11, 0, 0}, {3, 1, 12, 0, 0}})));
  const auto* panel0 = window->findChild<rad::viewer::shell::FittedLabel*>("statusPanel0");
  const auto* panel1 = window->findChild<rad::viewer::shell::FittedLabel*>("statusPanel1");
  ASSERT_TRUE(panel0 && panel1);
  // statusPanel gives the whole text, while the label's own text() is the shortened one it
  // displays; the checks below are on the latter.
  EXPECT_EQ(window->statusPanel(0), QString::fromStdString("Файл " + name + "; Серия N 3"));
  auto fits = [](const QLabel* l) { return l->fontMetrics().horizontalAdvance(l->text()) < l->contentsRect().width(); };
  EXPECT_TRUE(panel0->text().startsWith("Файл измерения-")) << panel0->text().toStdString();
  EXPECT_TRUE(panel0->text().endsWith("xx.rad; Серия N 3")) << panel0->text().toStdString();
  // U+2026 is the ellipsis that stands where the middle was cut, so the start of the name and the
  // series number both stay readable.
  EXPECT_TRUE(panel0->text().contains(QChar(0x2026)));
  EXPECT_TRUE(fits(panel0));
  EXPECT_GT(panel0->width(), 230);
  window->zoomIn();  // panel 1's longest message
  // The new message may change the room each panel gets, and the layout is settled only once
  // events are processed.
  QCoreApplication::processEvents();
  EXPECT_EQ(panel1->text(), "Укажите на графике мышью область видимости ");
  EXPECT_TRUE(fits(panel1));
  EXPECT_LE(panel0->geometry().right(), panel1->geometry().left());

  window->resize(1366, window->height());
  QCoreApplication::processEvents();
  EXPECT_EQ(panel0->text(), panel0->wholeText());
  EXPECT_TRUE(fits(panel0));
  EXPECT_TRUE(fits(panel1));
}

// Resizable and maximisable, never below the designed client area; centred on the
// screen, with the series list and the help over it.
TEST_F(Viewer, WindowSizeAndPlaces) {
  // The size at the start is the smallest allowed, so the 400 by 300 asked for below comes out as
  // this size.
  const QSize design = window->size();
  EXPECT_EQ(window->centralWidget()->width(), 707);
  EXPECT_EQ(window->minimumSize(), design);
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
  window->resize(400, 300);
  EXPECT_EQ(window->size(), design);
  window->resize(design + QSize(100, 50));
  EXPECT_EQ(window->size(), design + QSize(100, 50));
  window->resize(design);
  const QRect screen = window->screen()->availableGeometry();
  // Placed before the frame is known: centred to within a frame's width.
  const int slack = 2 * (window->geometry().x() - window->frameGeometry().x()) + 2;
  // manhattanLength adds the offsets in x and y. With a frame 4 wide on the left the slack is 2 *
  // 4 + 2 = 10; with no frame it is 2, which leaves room for the rounding of the centres.
  EXPECT_LE((window->frameGeometry().center() - screen.center()).manhattanLength(), slack);

  // Moved off the screen's centre, so a list centred on the screen instead of over the window
  // would fail.
  window->move(screen.topLeft() + QPoint(20, 30));
  open(write("three.rad", threeSeries()));
  ASSERT_TRUE(window->seriesWindow()->isVisible());
  auto centreDistance = [&](QWidget* w) {
    return (w->frameGeometry().center() - window->frameGeometry().center()).manhattanLength();
  };
  EXPECT_LE(centreDistance(window->seriesWindow()), slack);
  window->findChild<QToolButton*>("helpButton")->click();
  EXPECT_LE(centreDistance(window->helpWindow()), slack);
}

TEST_F(Viewer, HelpOpensAtItsTopic) {
  window->findChild<QToolButton*>("helpButton")->click();
  HelpWindow* help = window->helpWindow();
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->isVisible());
  // The fragment is the anchor the browser was sent to, so this checks the topic and not just the
  // page.
  EXPECT_EQ(help->browser()->source().fragment(), "About_Vantix");
  const QString text = help->browser()->toPlainText();
  EXPECT_TRUE(text.contains("О программе"));
  EXPECT_TRUE(text.contains("ЭРОА"));
}

// The desktop's usual keys: F1 opens the help and Esc closes it and the series list;
// the file commands carry their shortcuts, live only while the command is.
TEST_F(Viewer, UsualKeysOpenAndClose) {
  window->activateWindow();
  // Qt runs a window's shortcuts only while that window is active, so the key must not be sent
  // before.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  QTest::keyClick(window.get(), Qt::Key_F1);
  HelpWindow* help = window->helpWindow();
  ASSERT_NE(help, nullptr);
  ASSERT_TRUE(help->isVisible());
  help->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(help));
  // Sent to the browser inside the window, so Esc has to work from the child that shows the text.
  QTest::keyClick(help->browser(), Qt::Key_Escape);
  EXPECT_FALSE(help->isVisible());

  open(write("three.rad", threeSeries()));
  SeriesWindow* list = window->seriesWindow();
  ASSERT_TRUE(list->isVisible());
  list->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(list));
  // Without a focused child focusWidget is null, and the key goes to the list window itself.
  QTest::keyClick(list->focusWidget() ? list->focusWidget() : list, Qt::Key_Escape);
  EXPECT_FALSE(list->isVisible());

  const std::pair<const char*, QKeySequence> keys[] = {
      {"openItem", QKeySequence(Qt::CTRL | Qt::Key_O)},
      {"saveReportItem", QKeySequence(Qt::CTRL | Qt::Key_S)},
      {"saveGraphAsAction", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
      {"printGraphItem", QKeySequence(Qt::CTRL | Qt::Key_P)},
      {"exitItem", QKeySequence(Qt::CTRL | Qt::Key_Q)},
      {"helpItem", QKeySequence(Qt::Key_F1)}};
  for (const auto& [name, key] : keys) EXPECT_EQ(window->findChild<QAction*>(name)->shortcut(), key) << name;
  // Ctrl+O runs «Открыть»: its dialog is asked for.
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  // An empty name stands for a cancelled dialog. That the answer is used up afterwards proves the
  // shortcut reached the command.
  dialogs.openAnswers.push_back(QString());
  QTest::keySequence(window.get(), QKeySequence(Qt::CTRL | Qt::Key_O));
  EXPECT_TRUE(dialogs.openAnswers.empty());
}

TEST_F(Viewer, LinkProgramStartsBesideTheViewerOrNotAtAll) {
  QTemporaryDir viewerDir, emptyDir;
  const QString marker = viewerDir.filePath("started");
  QFile script(viewerDir.filePath("radcomm"));
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  // The script only creates the marker file, so the file's existence shows that it ran.
  script.write(("#!/bin/sh\ntouch '" + marker + "'\n").toUtf8());
  script.close();
  script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

  // Neither folder holds the program: the click starts nothing, reports no error and leaves the
  // status text as it was.
  window->setLinkSearch(emptyDir.path(), emptyDir.path());
  window->findChild<QToolButton*>("linkButton")->click();
  EXPECT_EQ(window->lastStartedLinkProgram(), "");
  EXPECT_TRUE(dialogs.errors.isEmpty());
  EXPECT_EQ(window->statusPanel(0), "Откройте файл для просмотра");

  window->setLinkSearch(viewerDir.path(), emptyDir.path());
  window->findChild<QToolButton*>("linkButton")->click();
  EXPECT_EQ(window->lastStartedLinkProgram(), viewerDir.filePath("radcomm"));
  // Waits for up to 100 * 50 ms = 5 s, as the process runs on its own and may create the file
  // late.
  for (int i = 0; i < 100 && !QFile::exists(marker); ++i) QTest::qWait(50);
  EXPECT_TRUE(QFile::exists(marker));  // started as a process of its own, not waited for
  EXPECT_TRUE(window->isVisible());
}

// Each tool button shows its command's action, the one its menu item is: the hint on
// the button, and one enabled state for both in every state of the window.
TEST_F(Viewer, ToolButtonsAndMenuItemsAreOneCommand) {
  const struct {
    const char* button;
    const char* hint;
    const char* item;  // none for the grid, which has no menu item
  } commands[] = {
      {"openButton", "Открыть файл ...", "openItem"},
      {"linkButton", "Связь с прибором", "linkItem"},
      {"saveReportButton", "Сохранить таблицу", "saveReportItem"},
      {"seriesButton", "Показать все серии", "seriesItem"},
      {"tableButton", "Таблица измерений", "tableItem"},
      {"averageButton", "Усреднение", "averageItem"},
      {"gridButton", "Сетка", nullptr},
      {"printTableButton", "Печать таблицы", "printTableItem"},
      {"printGraphButton", "Печать графика", "printGraphItem"},
      {"zoomInButton", "Увеличение", "zoomInItem"},
      {"wholeSeriesButton", "Первоначальный вид", "wholeSeriesItem"},
      {"firstButton", "Первое измерение", "firstItem"},
      {"previousButton", "Назад", "previousItem"},
      {"nextButton", "Вперед", "nextItem"},
      {"lastButton", "Последнее измерение", "lastItem"},
      {"helpButton", "Помощь", "helpItem"},
      {"printerSetupButton", "Настройка принтера", "printerSetupItem"},
      {"colorsButton", "Настройка цветов", "colorsItem"},
  };
  // The ASSERT inside returns from this lambda only, so a missing button ends one check and the
  // test goes on. It is also why the lambda must return nothing.
  auto checkAll = [&](const char* state) {
    for (const auto& c : commands) {
      auto* button = window->findChild<QToolButton*>(c.button);
      ASSERT_NE(button, nullptr) << c.button;
      EXPECT_EQ(button->toolTip(), QString::fromUtf8(c.hint)) << c.button;
      if (!c.item) continue;
      auto* item = window->findChild<QAction*>(c.item);
      // Sharing one QAction keeps both in step: disabling the action disables the button and the
      // menu item together.
      EXPECT_EQ(button->defaultAction(), item) << c.button;
      EXPECT_EQ(button->isEnabled(), item->isEnabled()) << c.button << " " << state;
    }
  };
  checkAll("start");
  open(write("three.rad", threeSeries()));
  checkAll("list");
  // Choosing a series in the list ends the pending state, which the next check needs.
  window->seriesWindow()->rowDoubleClicked();
  ASSERT_FALSE(window->seriesPending());
  checkAll("series");
  window->openFile();  // cancelled
  checkAll("cancelled");

  // A click on the button is the menu item's command.
  open(write("five.rad", fiveMeasurements()));
  window->findChild<QAction*>("lastItem")->trigger();
  EXPECT_EQ(window->view().cursorIndex, 5);
  window->findChild<QToolButton*>("firstButton")->click();
  EXPECT_EQ(window->view().cursorIndex, 1);
}
