/*
 * Each test drives a real MainWindow and replaces only the person in front of it. A test builds a
 * measurement file in memory with FileBuilder, gets a path for it from write, and passes that path
 * to open, which queues it as a dialog answer and runs the window's own open command. The outcome
 * is then read back through the object names of buttons, actions and labels, so these strings must
 * match the names the window's code sets.
 */
#pragma once
// The viewer's main window with answered dialogs and files written on the fly,
// shared by the tests of its rooms.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>
#include <fstream>

#include <QHeaderView>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSpinBox>
#include <QStyleOptionViewItem>
#include <QTableView>
#include "measurement/tests/file_builder.h"
#include "tests/support/qt_gtest_print.h"
#include "viewer/data/ui/series_window.h"
#include "viewer/graph/ui/graph_widget.h"
#include "viewer/reports/ui/range_dialog.h"
#include "viewer/reports/ui/table_window.h"
#include "viewer/shell/help_window.h"
#include "viewer/shell/main_window.h"
#include "viewer/shell/tests/fake_dialogs.h"

using rad::test::FileBuilder;
using rad::test::Rec;
using rad::viewer::data::SeriesWindow;
using rad::viewer::shell::HelpWindow;
using rad::viewer::shell::MainWindow;

// The names follow the tool bar from left to right as buildToolBar adds them. enabledButtons
// reports in this same order, so a test's expected list has to keep it too.
inline const QStringList kAllButtons = {
    "openButton",     "linkButton",       "saveReportButton", "seriesButton", "tableButton",        "averageButton",
    "gridButton",     "printTableButton", "printGraphButton", "zoomInButton", "wholeSeriesButton",  "firstButton",
    "previousButton", "nextButton",       "lastButton",       "helpButton",   "printerSetupButton", "colorsButton"};

class Viewer : public ::testing::Test {
 protected:
  void SetUp() override {
    // The viewer's settings file lands in this test's folder, never in the user's.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));
    // The fonts come before the window because its labels are sized by measuring text in their own
    // font.
    rad::viewer::shell::installViewerFonts();
    window = std::make_unique<MainWindow>(dialogs);
    window->show();
    window->createSecondaryWindows();
  }
  void TearDown() override { window.reset(); }

  QString write(const char* name, const FileBuilder& f) {
    const QString path = dir.filePath(QString::fromUtf8(name));
    // The stream is a temporary, so the file is closed and flushed at the end of this statement,
    // before anyone gets the path. Binary mode keeps bytes that look like line ends from being
    // translated on some platforms.
    std::ofstream(path.toStdString(), std::ios::binary)
        .write(reinterpret_cast<const char*>(f.bytes.data()), static_cast<std::streamsize>(f.bytes.size()));
    return path;
  }
  void open(const QString& path) {
    // The answer is queued first because openFile asks for its path while it runs.
    dialogs.openAnswers.push_back(path);
    window->openFile();
  }
  QStringList enabledButtons() const {
    QStringList on;
    // A button takes its enabled state from its action. Each listed name must exist in the window,
    // since the lookup result is used without a null check.
    for (const QString& n : kAllButtons)
      if (window->findChild<QToolButton*>(n)->isEnabled()) on << n;
    return on;
  }
  // Every dialog shown is the range dialog, confirmed as it opens.
  void confirmRangeDialogs() {
    // The hook stays in place for later dialogs of the same test, and the cast suits no other
    // dialog type.
    dialogs.onExec = [](QDialog& d) {
      qobject_cast<rad::viewer::reports::RangeDialog*>(&d)->okButton()->click();
      return true;
    };
  }
  // This asks the action, not a button, so it also works for commands that have no tool button,
  // such as protocolAction.
  bool itemEnabled(const char* name) const { return window->findChild<QAction*>(name)->isEnabled(); }
  QString label(const char* name) const { return window->findChild<QLabel*>(name)->text(); }

  static FileBuilder threeSeries() {
    FileBuilder f(400, 250);
    f.block(57, 3, {{12, 31, 23, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 1, 0, 0}})
        .block(58, 4, {{3, 5, 7, 4, 9}, {3, 5, 8, 4, 9}, {3, 5, 8, 34, 9}})
        .block(59, 4, {{4, 1, 0, 0, 0}, {4, 1, 0, 30, 0}});
    return f;
  }

  // Members are destroyed in reverse order, so the window goes before the dialogs it was given and
  // before the folder its files are in.
  QTemporaryDir dir;
  FakeDialogs dialogs;
  std::unique_ptr<MainWindow> window;
};

inline FileBuilder fiveMeasurements() {
  FileBuilder f(1, 1000);
  // The six records have 0, 5, 15, 20, 40 and 45 in the fourth place, which leaves five uneven
  // gaps: 5, 10, 5, 20 and 5.
  f.block(
      1, 7,
      {{3, 1, 10, 0, 0}, {3, 1, 10, 5, 0}, {3, 1, 10, 15, 0}, {3, 1, 10, 20, 0}, {3, 1, 10, 40, 0}, {3, 1, 10, 45, 0}});
  return f;
}
