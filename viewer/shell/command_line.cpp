/*
 * Turns the arguments into one action, reading them left to right and stopping at the first that
 * settles it: help, version or a mistake. So "a.rad --help" gives Help, but "a.rad b.rad --help"
 * is wrong usage, because the second file is met first. Without such an argument the action stays
 * Run, with or without a file.
 */
#include "viewer/shell/command_line.h"

#include "files/printable_name.h"
#include "rad_version.h"

namespace rad::viewer::shell {

namespace {
ViewerCommandLine wrong(std::string why) {
  ViewerCommandLine c;
  c.action = ViewerCommandLine::Action::WrongUsage;
  c.error = std::move(why);
  return c;
}
}  // namespace

ViewerCommandLine parseViewerArgs(const std::vector<std::string>& args) {
  ViewerCommandLine c;
  bool optionsEnded = false;
  for (const std::string& a : args) {
    // Only the first "--" ends the options; a second one is taken as a file name.
    if (!optionsEnded && a == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && a == "--help") {
      c.action = ViewerCommandLine::Action::Help;
      return c;
    } else if (!optionsEnded && a == "--version") {
      c.action = ViewerCommandLine::Action::Version;
      // A file named earlier stays in the result, beside the action.
      return c;
    } else if (!optionsEnded && a.size() > 1 && a[0] == '-') {
      // A lone "-" is shorter than two characters and so counts as a file name.
      return wrong("неизвестный параметр " + rad::files::printableName(a) +
                   " (имя файла, начинающееся с «-», указывают после --)");
    } else if (c.file) {
      return wrong("лишний аргумент " + rad::files::printableName(a) + ": открывается один файл");
    } else {
      c.file = a;
    }
  }
  return c;
}

const char* viewerUsageText() {
  return "Использование: radplot [ПАРАМЕТРЫ] [--] [ФАЙЛ]\n"
         "Визуализация данных: просмотр файлов измерений ОРИС-01 (*.rad) —\n"
         "график, таблица измерений, усреднение, отчёт и печать.\n"
         "\n"
         "  ФАЙЛ        файл измерений, который открывается при запуске\n"
         "  --help      эта справка\n"
         "  --version   версия программы\n"
         "  --          конец параметров: следующий аргумент — имя файла,\n"
         "              даже если оно начинается с «-»\n"
         "\n"
         "Поля и параметры протокола измерений запоминаются в\n"
         "$XDG_CONFIG_HOME/radplot/radplot.ini (обычно ~/.config/radplot/radplot.ini).\n"
         "\n"
         "Код выхода: 0 после закрытия окна, 2 неверный вызов, 3 нет графического дисплея.\n";
}

std::string viewerVersionText() { return std::string("radplot ") + kRadVersion + "\n"; }

}  // namespace rad::viewer::shell
