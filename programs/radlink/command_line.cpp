/*
 * Turns radlink's arguments into a CliOptions, or into a Russian sentence that says why they are
 * refused. describe() ties each option to a callback that fills the options, the list of words or
 * the name of the last line option; parseCommandLine then checks what single options cannot know:
 * the port's form, the command and its argument, and which options go together. The checks run in
 * a fixed order and the first one to fail decides the message. usageText() builds the same table,
 * so the help and the parser share one description of the options.
 */
#include "programs/radlink/command_line.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "command_line/option_table.h"
#include "files/printable_name.h"

namespace rad::programs::radlink {

namespace {

struct Known {
  const char* name;
  Command command;
  bool takesArgument;
};
// Both isCommand() and parseCommandLine() look commands up here. The command list in the footer of
// describe() is written by hand, so a new command needs a line in both places. Help and Version
// are absent because they come from the option table, not from a command word.
constexpr Known kCommands[] = {
    {"status", Command::Status, false},
    {"sync-time", Command::SyncTime, false},
    {"last", Command::Last, true},
    {"all", Command::All, true},
    {"activity", Command::Activity, false},
    {"start", Command::Start, false},
    {"stop", Command::Stop, false},
    {"clear", Command::Clear, false},
    {"set-number", Command::SetNumber, true},
    {"set-sensitivity", Command::SetSensitivity, true},
    {"ports", Command::Ports, false},
};

bool isCommand(const std::string& word) {
  return std::any_of(std::begin(kCommands), std::end(kCommands), [&](const Known& k) { return word == k.name; });
}

// Seconds, whole or with a fraction, from a millisecond to a day.
constexpr double kMinTimeoutS = 0.001, kMaxTimeoutS = 86400;
// Leaves `ms` untouched when it returns false.
bool parseSeconds(const std::string& text, int64_t& ms) {
  double v = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, v);
  // The end pointer must reach the end of the text, so "5s" is refused although it starts with a
  // number. from_chars also accepts "nan", which would pass both range comparisons, hence the
  // isfinite test.
  if (ec != std::errc() || p != end || !std::isfinite(v) || v < kMinTimeoutS || v > kMaxTimeoutS) return false;
  // Rounds to the nearest millisecond: "2.5" gives 2500. The lower limit of 0.001 gives 1, so the
  // timeout cannot become 0.
  ms = static_cast<int64_t>(std::llround(v * 1000));
  return true;
}

// radlink's options; `o` gets what they say, `words` the command and its argument,
// `lineOption` the last of --port and --timeout given.
void describe(command_line::OptionTable& t, CliOptions& o, std::vector<std::string>& words, std::string& lineOption) {
  using command_line::Refusal;
  // Makes a callback that raises one flag. It refers to the caller's bool itself, so it stays
  // valid after this lambda has returned.
  auto set = [](bool& flag) {
    return [&flag] {
      flag = true;
      return Refusal();
    };
  };
  // The callbacks keep references to `o`, `words` and `lineOption`, so all three must live until
  // the table has finished parsing.
  t.value(
       "--port", "П", "COM1..COM4 (устройства из radcomm.ini) или путь к устройству; по умолчанию COM1",
       [&](const std::string& v) {
         o.port = v;
         // Remembered because `ports` refuses this option. o.port alone could not tell: it holds
         // COM1 by default.
         lineOption = "--port";
         return Refusal();
       },
       true)
      .value(
          "--timeout", "С", "сколько секунд ждать ответа прибора; по умолчанию 5",
          [&](const std::string& v) {
            lineOption = "--timeout";
            if (!parseSeconds(v, o.timeoutMs))
              return Refusal("Неверное значение --timeout: «" + v + "» (нужно число секунд от 0.001 до 86400).");
            return Refusal();
          },
          true)
      .flag("--json", "результат одним объектом JSON", set(o.json), true)
      .value(
          "--db", "АРХИВ",
          "архив, куда last и all добавляют загрузку: файл SQLite или адрес PostgreSQL;\n"
          "по умолчанию $RADON_ARCHIVE, иначе $XDG_DATA_HOME/radon/archive.sqlite",
          [&](const std::string& v) {
            // An empty o.db means that the option was not given, so an empty value would silently
            // select the default archive.
            if (v.empty()) return Refusal("После --db нужно имя архива.");
            o.db = v;
            return Refusal();
          },
          true)
      .flag("--no-archive", "не добавлять загрузку в архив", set(o.noArchive), true)
      .flag("--force",
            "last и all: заменить существующий непустой ФАЙЛ (без него такой файл не\n"
            "заменяется); загрузка пишется в ФАЙЛ.partial и получает имя ФАЙЛ, только\n"
            "когда она завершена",
            set(o.force), true)
      .flag("--yes", "clear: подтверждение очистки ОЗУ", set(o.yes), true)
      .words("КОМАНДА", "команда и её аргумент (ниже)",
             [&words](const std::string& w) {
               // Words are only collected here. Whether the first is a command, and how many may
               // follow, is checked after parsing.
               words.push_back(w);
               return Refusal();
             })
      .footer(
          "Команды:\n"
          "  status                 наличие прибора, номер, чувствительность, дата и время прибора\n"
          "  sync-time              установить время и дату прибора по компьютеру\n"
          "  last ФАЙЛ              сохранить последнюю серию измерений в ФАЙЛ\n"
          "  all ФАЙЛ               сохранить все измерения в ФАЙЛ\n"
          "  activity               последнее и среднее значение ОА\n"
          "  start                  запустить измерения (новая серия)\n"
          "  stop                   остановить измерения\n"
          "  clear --yes            очистить ОЗУ прибора\n"
          "  set-number N           установить номер прибора (пароль со стандартного ввода)\n"
          "  set-sensitivity S      установить чувствительность (пароль со стандартного ввода)\n"
          "  ports                  порты COM1..COM4, их устройства и доступ к ним, переходники USB\n"
          "\n"
          "Код завершения: 0 успех, 1 неверный вызов (также непустой ФАЙЛ без --force),\n"
          "2 порт не открывается, 3 прибор не найден, 4 прибор перестал отвечать, 5 передача данных\n"
          "не завершена (принятое в ФАЙЛ.partial), 6 файл или стандартный вывод не записывается,\n"
          "7 прибор передаёт, но ответ не получен полностью в срок, 8 файл сохранён, но в архив\n"
          "не добавлен.\n");
}

command_line::OptionTable table() {
  return command_line::OptionTable(
      "radlink [--port УСТРОЙСТВО|COM1..COM4] [--timeout С] [--json]\n"
      "               [--db АРХИВ|--no-archive] [--force] {} КОМАНДА\n"
      "       radlink [--json] ports",
      "Связь с прибором ОРИС-01 без окна: состояние, часы, загрузки, измерения, номер\n"
      "и чувствительность.",
      command_line::OptionTable::Wording::Sentence);
}

}  // namespace

// The options and words are throwaways that describe() needs for its callbacks; only the help text
// is used.
std::string usageText() {
  CliOptions o;
  std::vector<std::string> words;
  std::string lineOption;
  command_line::OptionTable t = table();
  describe(t, o, words, lineOption);
  return t.help();
}

// The caller must test `error` first: after an early refusal, options.command still holds its
// default, Help.
ParseResult parseCommandLine(const std::vector<std::string>& args) {
  ParseResult r;
  CliOptions& o = r.options;
  std::vector<std::string> words;
  std::string lineOption;  // --port or --timeout, when given
  command_line::OptionTable t = table();
  describe(t, o, words, lineOption);
  const command_line::Parsed parsed = t.parse(args);
  switch (parsed.action) {
    // Help and version return before the checks below, so neither needs a command.
    case command_line::Parsed::Action::Help: o.command = Command::Help; return r;
    case command_line::Parsed::Action::Version: o.command = Command::Version; return r;
    case command_line::Parsed::Action::WrongUsage:
      r.error = parsed.error;
      // The table may refuse the line before the command has reached `words`, so the raw arguments
      // are passed along with isCommand to find it.
      o.commandName = command_line::givenCommand(args, words, isCommand);
      return r;
    case command_line::Parsed::Action::Run: break;
  }
  // Named in --json also when the rest of the line is wrong.
  o.commandName = words.empty() ? std::string() : words[0];
  // The default is COM1, so this happens only when --port was given an empty value.
  if (o.port.empty()) {
    r.error = "Не указан порт.";
    return r;
  }
  // The default is 1, so it has to be cleared for a device path. "COM3" then gives '3' - '0' = 3.
  o.comNumber = 0;
  if (o.port.size() == 4 && o.port.compare(0, 3, "COM") == 0 && o.port[3] >= '1' && o.port[3] <= '4')
    o.comNumber = o.port[3] - '0';
  else if (o.port.compare(0, 3, "COM") == 0 && o.port.find('/') == std::string::npos) {
    // "COM5" and "COM12" end up here. A name with a slash, or one that does not start with capital
    // COM, is taken as a device path instead.
    r.error =
        "Порт " + files::printableUtf8Name(o.port) + " не существует: допустимы COM1..COM4 или путь к устройству.";
    return r;
  }
  if (words.empty()) {
    r.error = "Не указана команда.";
    return r;
  }
  const Known* known = nullptr;
  for (const Known& k : kCommands)
    if (words[0] == k.name) known = &k;
  if (!known) {
    r.error = "Неизвестная команда: " + words[0];
    return r;
  }
  o.command = known->command;
  o.commandName = known->name;
  // Counts the command word too. For "last a.rad b.rad" it is 2, so words[2], "b.rad", is reported
  // as superfluous; "last" alone lacks its argument.
  const std::size_t wanted = known->takesArgument ? 2 : 1;
  if (words.size() < wanted) {
    r.error = "Команде " + o.commandName + " нужен аргумент.";
    return r;
  }
  if (words.size() > wanted) {
    r.error = "Лишний аргумент: " + words[wanted];
    return r;
  }
  if (known->takesArgument) o.argument = words[1];
  // Clearing erases the instrument's measurements, so the command is refused here, at parsing,
  // unless --yes is given.
  if (o.command == Command::Clear && !o.yes) {
    r.error = "Очистка ОЗУ стирает все измерения прибора: подтвердите её параметром --yes.";
    return r;
  }
  const bool download = o.command == Command::Last || o.command == Command::All;
  if ((o.noArchive || !o.db.empty()) && !download) {
    // If both options were given with a command that is not a download, only --no-archive is
    // named; the pair itself is refused below, for last and all.
    r.error = std::string(o.noArchive ? "Параметр --no-archive" : "Параметр --db") +
              " относится только к командам last и all.";
    return r;
  }
  if (o.noArchive && !o.db.empty()) {
    r.error = "Параметры --db и --no-archive исключают друг друга.";
    return r;
  }
  if (o.force && !download) {
    r.error = "Параметр --force относится только к командам last и all.";
    return r;
  }
  // --json stays allowed with ports. If both --port and --timeout were given, the message names
  // the later one.
  if (o.command == Command::Ports && !lineOption.empty()) {
    r.error = "Параметр " + lineOption +
              " не относится к команде ports: она показывает все порты и не связывается с прибором.";
    return r;
  }
  if (o.yes && o.command != Command::Clear) {
    r.error = "Параметр --yes относится только к команде clear.";
    return r;
  }
  return r;
}

}  // namespace rad::programs::radlink
