// radcomm: the ОРИС-01 link program.
#include <QApplication>
#include <QTimer>

#include "main_frm.h"
#include "qt_russian.h"

// Sets up Qt, shows the main window and runs the event loop, whose result becomes the exit code.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  InstallQtRussian(app);
  QApplication::setOrganizationName("radcomm");
  QApplication::setApplicationName("radcomm");
  radcomm::MainFrm window;
  window.show();
  // Zero delay still waits for exec() to start the loop; quitting before that would do nothing.
  if (qEnvironmentVariableIsSet("RAD_QUIT_AFTER_SHOW")) QTimer::singleShot(0, &app, &QApplication::quit);  // start-up timing
  return app.exec();
}
