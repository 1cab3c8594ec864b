/*
 * Turns radplot's arguments into a ViewerCommandLine, and that into a request for a period of the
 * archive. Parsing and the help text share one option table, which describe() fills with handlers
 * that write straight into the caller's variables during the parse. A handler judges one value and
 * returns a default Refusal to accept it or a worded one to reject it. Rules that span several
 * options wait in parseViewerArgs until the parse is over, so they hold whatever order the options
 * came in.
 */
#include "programs/radplot/command_line.h"

#include <charconv>

#include "command_line/option_table.h"
#include "files/printable_name.h"
#include "measurement/file_measurements.h"
#include "measurement/time_code.h"
#include "rad_version.h"

namespace rad::programs::radplot {

namespace {

// radplot's options; `c` gets what they say.
void describe(command_line::OptionTable& t, ViewerCommandLine& c, bool& haveInstrument) {
  // The handlers hold references to c and haveInstrument, so both must outlive any parse with this
  // table.
  t.optionalValue("--archive", "АРХИВ",
                  "открыть при запуске измерения прибора из архива: файл SQLite\n"
                  "или адрес postgresql://…; без имени — $RADON_ARCHIVE, затем\n"
                  "$XDG_DATA_HOME/radon/archive.sqlite (как у radarchive)",
                  [&c](const std::optional<std::string>& name) {
                    // A flag of its own, because an empty archiveName is a valid request for the
                    // default archive.
                    c.archive = true;
                    c.archiveName = name.value_or("");
                    return command_line::Refusal();
                  })
      .value(
          "--instrument", "N", "номер прибора",
          [&](const std::string& v) {
            int64_t n = -1;
            const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
            // The end check refuses trailing characters, as in "12x"; 70000 parses but fails the
            // range, and a number too big for int64_t fails through ec. The cast below therefore
            // loses nothing.
            if (v.empty() || ec != std::errc() || end != v.data() + v.size() || n < 0 || n > 65535)
              return command_line::Refusal("после --instrument нужен номер прибора от 0 до 65535");
            c.instrument = static_cast<uint16_t>(n);
            // 0 is a valid instrument number, so c.instrument alone can't show whether the option
            // was given.
            haveInstrument = true;
            return command_line::Refusal();
          },
          true);
  for (const char* name : {"--from", "--to"}) {
    // Captured by value below: the handler runs after this loop iteration has ended.
    const std::string option = name;
    t.value(
        option, "T",
        option == "--from"
            ? "измерения, начатые с T (ГГГГ-ММ-ДД[Tчч:мм[:сс]]);\nбез --from и --to — все измерения прибора"
            : "измерения, начатые до T",
        [&c, option](const std::string& v) {
          const std::optional<int64_t> code = rad::measurement::parseTimeCode(v);
          if (!code)
            return command_line::Refusal("после " + option +
                                         " нужно время ГГГГ-ММ-ДД или ГГГГ-ММ-ДДTчч:мм[:сс], а не «" +
                                         rad::files::printableName(v) + "»");
          (option == "--from" ? c.fromCode : c.toCode) = code;
          return command_line::Refusal();
        },
        true);
  }
  t.words("ФАЙЛ", "файл измерений, который открывается при запуске", [&c](const std::string& w) {
    if (c.file)
      return command_line::Refusal("лишний аргумент " + rad::files::printableName(w) + ": открывается один файл");
    c.file = w;
    return command_line::Refusal();
  });
  t.footer(
      "Поля и параметры протокола измерений запоминаются в\n"
      "$XDG_CONFIG_HOME/radplot/radplot.ini (обычно ~/.config/radplot/radplot.ini).\n"
      "\n"
      "Код выхода: 0 после закрытия окна, 2 неверный вызов, 3 нет графического дисплея.\n");
}

command_line::OptionTable table() {
  return command_line::OptionTable(
      "radplot {} [--] [ФАЙЛ]\n"
      "       radplot --archive [АРХИВ] --instrument N [--from T] [--to T]",
      "Визуализация данных: просмотр файлов измерений ОРИС-01 (*.rad) и архива\n"
      "измерений — график, таблица измерений, усреднение, отчёт и печать.");
}

}  // namespace

ViewerCommandLine parseViewerArgs(const std::vector<std::string>& args) {
  ViewerCommandLine c;
  bool haveInstrument = false;
  command_line::OptionTable t = table();
  describe(t, c, haveInstrument);
  const command_line::Parsed parsed = t.parse(args);
  auto wrong = [](std::string why) {
    // Starts from a fresh result, so values already stored from the rejected line don't reach the
    // caller.
    ViewerCommandLine w;
    w.action = ViewerCommandLine::Action::WrongUsage;
    w.error = std::move(why);
    return w;
  };
  switch (parsed.action) {
    case command_line::Parsed::Action::Help: c.action = ViewerCommandLine::Action::Help; return c;
    case command_line::Parsed::Action::Version: c.action = ViewerCommandLine::Action::Version; return c;
    case command_line::Parsed::Action::WrongUsage: return wrong(parsed.error);
    case command_line::Parsed::Action::Run: break;
  }
  if (c.archive && c.file) return wrong("открывается либо файл, либо архив");
  if (c.archive && !haveInstrument) return wrong("для --archive нужен --instrument N");
  if (!c.archive && (haveInstrument || c.fromCode || c.toCode))
    return wrong("--instrument, --from и --to действуют только с --archive");
  // YYYYMMDDhhmmss codes compare as integers in time order. Equal bounds are refused too: with the
  // end exclusive, the same T for both would select nothing.
  if (c.fromCode && c.toCode && *c.fromCode >= *c.toCode) return wrong("--from должно быть раньше --to");
  return c;
}

rad::viewer::archive::HistoryRequest historyRequestOf(const ViewerCommandLine& c) {
  using rad::viewer::archive::Period;
  // One bound is enough for Between; the other stays empty, leaving that side open.
  return {c.archiveName, c.instrument, {c.fromCode || c.toCode ? Period::Between : Period::All, c.fromCode, c.toCode}};
}

std::string viewerUsageText() {
  ViewerCommandLine c;
  bool haveInstrument = false;
  command_line::OptionTable t = table();
  // Binds the handlers to throwaway locals; only the descriptions matter here, as nothing is
  // parsed.
  describe(t, c, haveInstrument);
  return t.help();
}

std::string viewerVersionText() { return std::string("radplot ") + kRadVersion + "\n"; }

}  // namespace rad::programs::radplot
