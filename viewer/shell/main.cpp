#include <QApplication>

#include "main_window.h"
#include "viewer_dialogs.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  InstallViewerFonts();
  QtViewerDialogs dialogs;
  TForm1 window(dialogs);
  window.show();
  window.CreateSecondaryWindows();
  return app.exec();
}
