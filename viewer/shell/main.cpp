#include <QApplication>
#include <QTimer>

#include "main_window.h"
#include "qt_russian.h"
#include "viewer_dialogs.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  InstallQtRussian(app);
  InstallViewerFonts();
  QtViewerDialogs dialogs;
  TForm1 window(dialogs);
  window.show();
  window.CreateSecondaryWindows();
  // A file named on the command line opens as if chosen in the open dialog.
  const QStringList args = app.arguments();
  if (args.size() > 1) window.openAtStart(args.at(1));
  if (qEnvironmentVariableIsSet("RAD_QUIT_AFTER_SHOW")) QTimer::singleShot(0, &app, &QApplication::quit);  // start-up timing
  return app.exec();
}
