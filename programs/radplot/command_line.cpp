#include "programs/radplot/command_line.h"

#include <charconv>

#include "files/printable_name.h"
#include "measurement/file_measurements.h"
#include "measurement/time_code.h"
#include "rad_version.h"

namespace rad::programs::radplot {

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
  bool optionsEnded = false, haveInstrument = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (!optionsEnded && a == "--archive") {
      if (c.archive) return wrong("--archive указан дважды");
      c.archive = true;
      // The archive's name is optional: the next word is it unless it is an option.
      if (hasValue && !args[i + 1].starts_with("--")) c.archiveName = args[++i];
    } else if (!optionsEnded && a == "--instrument") {
      int64_t n = -1;
      const std::string v = hasValue ? args[++i] : std::string();
      const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
      if (v.empty() || ec != std::errc() || end != v.data() + v.size() || n < 0 || n > 65535)
        return wrong("после --instrument нужен номер прибора от 0 до 65535");
      c.instrument = static_cast<uint16_t>(n);
      haveInstrument = true;
    } else if (!optionsEnded && (a == "--from" || a == "--to")) {
      const std::optional<int64_t> code = hasValue ? rad::measurement::parseTimeCode(args[++i]) : std::nullopt;
      if (!code)
        return wrong("после " + a + " нужно время ГГГГ-ММ-ДД или ГГГГ-ММ-ДДTчч:мм[:сс]" +
                     (hasValue ? ", а не «" + rad::files::printableName(args[i]) + "»" : std::string()));
      (a == "--from" ? c.fromCode : c.toCode) = code;
    } else if (!optionsEnded && a == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && a == "--help") {
      c.action = ViewerCommandLine::Action::Help;
      return c;
    } else if (!optionsEnded && a == "--version") {
      c.action = ViewerCommandLine::Action::Version;
      return c;
    } else if (!optionsEnded && a.size() > 1 && a[0] == '-') {
      return wrong("неизвестный параметр " + rad::files::printableName(a) +
                   " (имя файла, начинающееся с «-», указывают после --)");
    } else if (c.file) {
      return wrong("лишний аргумент " + rad::files::printableName(a) + ": открывается один файл");
    } else {
      c.file = a;
    }
  }
  if (c.archive && c.file) return wrong("открывается либо файл, либо архив");
  if (c.archive && !haveInstrument) return wrong("для --archive нужен --instrument N");
  if (!c.archive && (haveInstrument || c.fromCode || c.toCode))
    return wrong("--instrument, --from и --to действуют только с --archive");
  if (c.fromCode && c.toCode && *c.fromCode >= *c.toCode) return wrong("--from должно быть раньше --to");
  return c;
}

rad::viewer::archive::HistoryRequest historyRequestOf(const ViewerCommandLine& c) {
  using rad::viewer::archive::Period;
  return {c.archiveName, c.instrument, {c.fromCode || c.toCode ? Period::Between : Period::All, c.fromCode, c.toCode}};
}

const char* viewerUsageText() {
  return "Использование: radplot [ПАРАМЕТРЫ] [--] [ФАЙЛ]\n"
         "       radplot --archive [АРХИВ] --instrument N [--from T] [--to T]\n"
         "Визуализация данных: просмотр файлов измерений ОРИС-01 (*.rad) и архива\n"
         "измерений — график, таблица измерений, усреднение, отчёт и печать.\n"
         "\n"
         "  ФАЙЛ        файл измерений, который открывается при запуске\n"
         "  --archive [АРХИВ]\n"
         "              открыть при запуске измерения прибора из архива: файл SQLite\n"
         "              или адрес postgresql://…; без имени — $RADON_ARCHIVE, затем\n"
         "              $XDG_DATA_HOME/radon/archive.sqlite (как у radarchive)\n"
         "  --instrument N  номер прибора\n"
         "  --from T, --to T  измерения, начатые с T и до T (ГГГГ-ММ-ДД[Tчч:мм[:сс]]);\n"
         "              без них — все измерения прибора\n"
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

}  // namespace rad::programs::radplot
