// radcomm: the ОРИС-01 link program.
#include <QApplication>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "link/ui/link_window.h"
#include "rad_version.h"
#include "translations/display_guard.h"
#include "translations/qt_russian.h"

namespace {
constexpr const char* kUsage =
    "Использование: radcomm [--help | --version]\n"
    "Связь с прибором ОРИС-01 через последовательный порт: сеанс связи, часы и дата,\n"
    "запуск и остановка измерений, загрузка данных в файл измерений (*.rad).\n"
    "Порты COM1–COM4 задаются в $XDG_CONFIG_HOME/radcomm/radcomm.ini, раздел [ports].\n"
    "  --help      эта справка\n"
    "  --version   версия программы\n"
    "Код выхода: 0 после закрытия окна, 3 нет графического дисплея.\n";
}  // namespace

int main(int argc, char** argv) {
  // Answered before Qt starts, so they work without a display.
  for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("radcomm %s\n", kRadVersion);
      return 0;
    }
  }
  // A reader that leaves a pipe must give a write error, never end the program and
  // the instrument session with it.
  std::signal(SIGPIPE, SIG_IGN);
  rad::translations::DisplayGuard display("radcomm");
  QApplication app(argc, argv);
  display.release();
  rad::translations::installQtRussian(app);
  QApplication::setOrganizationName("radcomm");
  QApplication::setApplicationName("radcomm");
  QApplication::setApplicationVersion(kRadVersion);
  rad::link::ui::LinkWindow window;
  window.show();
  if (qEnvironmentVariableIsSet("RAD_QUIT_AFTER_SHOW"))
    QTimer::singleShot(0, &app, &QApplication::quit);  // start-up timing
  return app.exec();
}
