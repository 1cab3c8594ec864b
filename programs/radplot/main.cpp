#include <QApplication>
#include <QTimer>
#include <iostream>

#include "programs/radplot/command_line.h"
#include "translations/display_guard.h"
#include "translations/qt_notes.h"
#include "translations/qt_russian.h"
#include "viewer/shell/main_window.h"
#include "viewer/shell/viewer_dialogs.h"

namespace radplot = rad::programs::radplot;
namespace shell = rad::viewer::shell;

int main(int argc, char** argv) {
  // Our own arguments, byte for byte; Qt sees none of them, so no file name is ever
  // taken for one of its options.
  const radplot::ViewerCommandLine cl = radplot::parseViewerArgs(std::vector<std::string>(argv + 1, argv + argc));
  switch (cl.action) {
    case radplot::ViewerCommandLine::Action::Help: std::cout << radplot::viewerUsageText(); return 0;
    case radplot::ViewerCommandLine::Action::Version: std::cout << radplot::viewerVersionText(); return 0;
    case radplot::ViewerCommandLine::Action::WrongUsage:
      std::cerr << "radplot: " << cl.error << "\n\n" << radplot::viewerUsageText();
      return 2;
    case radplot::ViewerCommandLine::Action::Run: break;
  }
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  rad::translations::holdBackRuntimeFolderNote();
  rad::translations::DisplayGuard display("radplot");
  QApplication app(qtArgc, qtArgv);
  display.release();
  rad::translations::installQtNotes("radplot");
  rad::translations::installQtRussian(app);
  shell::installViewerFonts();
  shell::QtViewerDialogs dialogs;
  shell::MainWindow window(dialogs);
  window.show();
  window.createSecondaryWindows();
  // A file named on the command line opens as if chosen in the open dialog.
  if (cl.file) window.openAtStart(*cl.file);
  if (cl.archive) window.openHistoryAtStart(radplot::historyRequestOf(cl));
  const bool quitAfterShow = qEnvironmentVariableIsSet("RAD_QUIT_AFTER_SHOW");
  if (quitAfterShow) {
    // Start-up timing and memory; what opens at start is painted first, a round later.
    if (cl.file || cl.archive)
      QTimer::singleShot(0, &app, [&app] { QTimer::singleShot(0, &app, &QApplication::quit); });
    else
      QTimer::singleShot(0, &app, &QApplication::quit);
  }
  const int status = app.exec();
  // The title names the period that opened: a script that starts it headless sees it.
  if (quitAfterShow && cl.archive) std::cout << window.windowTitle().toStdString() << std::endl;
  return status;
}
