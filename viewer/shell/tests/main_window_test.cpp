#include "viewer_fixture.h"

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
