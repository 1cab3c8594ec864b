// radcomm: the ОРИС-01 link program.
#include <QApplication>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "command_line/option_table.h"
#include "link/ui/link_window.h"
#include "rad_version.h"
#include "translations/display_guard.h"
#include "translations/qt_notes.h"
#include "translations/qt_russian.h"

namespace {

rad::command_line::OptionTable table() {
  rad::command_line::OptionTable t("radcomm [--help | --version]",
                                   "Связь с прибором ОРИС-01 через последовательный порт: сеанс связи, часы и дата,\n"
                                   "запуск и остановка измерений, загрузка данных в файл измерений (*.rad).\n"
                                   "Порты COM1–COM4 задаются в $XDG_CONFIG_HOME/radcomm/radcomm.ini, раздел [ports].");
  t.footer("Код выхода: 0 после закрытия окна, 2 неверный вызов, 3 нет графического дисплея.\n");
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  // Answered before Qt starts, so they work without a display; Qt sees no argument,
  // so none is taken for one of its options.
  const rad::command_line::OptionTable options = table();
  const rad::command_line::Parsed parsed = options.parse(std::vector<std::string>(argv + 1, argv + argc));
  if (const std::optional<int> status = options.answered(parsed, "radcomm", kRadVersion, 2)) return *status;
  // A reader that leaves a pipe must give a write error, never end the program and
  // the instrument session with it.
  std::signal(SIGPIPE, SIG_IGN);
  rad::translations::holdBackRuntimeFolderNote();
  rad::translations::DisplayGuard display("radcomm");
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  QApplication app(qtArgc, qtArgv);
  display.release();
  rad::translations::installQtNotes("radcomm");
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
