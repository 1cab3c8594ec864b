#include "programs/radlink/command_line.h"

#include <charconv>
#include <cmath>

namespace rad::programs::radlink {

const char* const kUsage =
    "Использование: radlink [--port УСТРОЙСТВО|COM1..COM4] [--timeout С] [--json] КОМАНДА\n"
    "               radlink [--json] ports\n"
    "\n"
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
    "Параметры:\n"
    "  --port П      COM1..COM4 (устройства из radcomm.ini) или путь к устройству; по умолчанию COM1\n"
    "  --timeout С   сколько секунд ждать ответа прибора; по умолчанию 5\n"
    "  --json        результат одним объектом JSON\n"
    "  --db АРХИВ    архив, куда last и all добавляют загрузку: файл SQLite или адрес PostgreSQL;\n"
    "                по умолчанию $RADON_ARCHIVE, иначе $XDG_DATA_HOME/radon/archive.sqlite\n"
    "  --no-archive  не добавлять загрузку в архив\n"
    "  --force       last и all: заменить существующий непустой ФАЙЛ (без него такой файл не\n"
    "                заменяется); загрузка пишется в ФАЙЛ.partial и получает имя ФАЙЛ, только\n"
    "                когда она завершена\n"
    "  --help        эта справка; --version: версия программы\n"
    "\n"
    "Код завершения: 0 успех, 1 неверный вызов (также непустой ФАЙЛ без --force),\n"
    "2 порт не открывается, 3 прибор не найден, 4 прибор перестал отвечать, 5 передача данных\n"
    "не завершена (принятое в ФАЙЛ.partial), 6 файл не записывается, 7 прибор передаёт, но\n"
    "ответ не получен полностью в срок, 8 файл сохранён, но в архив не добавлен.\n";

namespace {

struct Known {
  const char* name;
  Command command;
  bool takesArgument;
};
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

// Seconds, whole or with a fraction, above 0 and at most a day.
bool parseSeconds(const std::string& text, int64_t& ms) {
  double v = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, v);
  if (ec != std::errc() || p != end || !std::isfinite(v) || v <= 0 || v > 86400) return false;
  ms = static_cast<int64_t>(std::llround(v * 1000));
  return ms > 0;
}

}  // namespace

ParseResult parseCommandLine(const std::vector<std::string>& args) {
  ParseResult r;
  CliOptions& o = r.options;
  std::vector<std::string> words;
  bool optionsOver = false;
  std::string lineOption;  // --port or --timeout, when given
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (optionsOver || a.empty() || a[0] != '-' || a == "-") {
      words.push_back(a);
      continue;
    }
    if (a == "--") {
      optionsOver = true;
    } else if (a == "--help" || a == "-h") {
      o.command = Command::Help;
      return r;
    } else if (a == "--version") {
      o.command = Command::Version;
      return r;
    } else if (a == "--json") {
      o.json = true;
    } else if (a == "--yes") {
      o.yes = true;
    } else if (a == "--no-archive") {
      o.noArchive = true;
    } else if (a == "--force") {
      o.force = true;
    } else if (a == "--port" || a == "--timeout" || a == "--db") {
      if (i + 1 >= args.size()) {
        r.error = "После " + a + " нужно значение.";
        return r;
      }
      const std::string& v = args[++i];
      if (a != "--db") lineOption = a;
      if (a == "--port") {
        o.port = v;
      } else if (a == "--db") {
        if (v.empty()) {
          r.error = "После --db нужно имя архива.";
          return r;
        }
        o.db = v;
      } else if (!parseSeconds(v, o.timeoutMs)) {
        r.error = "Неверное значение --timeout: «" + v + "» (нужно число секунд больше 0).";
        return r;
      }
    } else {
      r.error = "Неизвестный параметр: " + a;
      return r;
    }
  }
  if (o.port.empty()) {
    r.error = "Не указан порт.";
    return r;
  }
  o.comNumber = 0;
  if (o.port.size() == 4 && o.port.compare(0, 3, "COM") == 0 && o.port[3] >= '1' && o.port[3] <= '4')
    o.comNumber = o.port[3] - '0';
  else if (o.port.compare(0, 3, "COM") == 0 && o.port.find('/') == std::string::npos) {
    r.error = "Порт " + o.port + " не существует: допустимы COM1..COM4 или путь к устройству.";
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
  if (o.command == Command::Clear && !o.yes) {
    r.error = "Очистка ОЗУ стирает все измерения прибора: подтвердите её параметром --yes.";
    return r;
  }
  const bool download = o.command == Command::Last || o.command == Command::All;
  if ((o.noArchive || !o.db.empty()) && !download) {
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
