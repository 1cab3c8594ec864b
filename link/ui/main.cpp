// radcomm: the ОРИС-01 link program.
#include <QApplication>

#include "main_frm.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setOrganizationName("radcomm");
  QApplication::setApplicationName("radcomm");
  radcomm::MainFrm window;
  window.show();
  return app.exec();
}
