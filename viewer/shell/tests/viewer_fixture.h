#pragma once
// The viewer's main window with answered dialogs and files written on the fly,
// shared by the tests of its rooms.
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
#include <QHeaderView>
#include <QRegularExpression>
#include <QScreen>
#include <QStyleOptionViewItem>
#include <QSpinBox>
#include <QRadioButton>
#include <QPushButton>
#include <QTableView>
#include "qt_gtest_print.h"
#include "tabser.h"

using rad::test::FileBuilder;
using rad::test::Rec;

inline const QStringList kAllButtons = {"SBOpen", "SBDevice", "SBSaveTable", "SBSer", "SBTab", "SBMiddle",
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

inline FileBuilder FiveMeasurements() {
  FileBuilder f(1, 1000);
  f.Block(1, 7, {{3, 1, 10, 0, 0}, {3, 1, 10, 5, 0}, {3, 1, 10, 15, 0}, {3, 1, 10, 20, 0}, {3, 1, 10, 40, 0},
                 {3, 1, 10, 45, 0}});
  return f;
}
