#include "programs/radarchive/command_line.h"

#include <charconv>
#include <tuple>

#include "measurement/file_measurements.h"
#include "measurement/time_code.h"
#include "viewer/graph/core/picture_format.h"

namespace rad::programs::radarchive {
using namespace rad::measurement;

const char* const kUsage =
    "Использование: radarchive [--db АРХИВ] [--json] КОМАНДА\n"
    "\n"
    "Архив измерений ОРИС-01: каждый файл один раз, каждое измерение один раз на прибор.\n"
    "\n"
    "Команды:\n"
    "  init [--grant-station РОЛЬ]   создать схему архива; для PostgreSQL дать РОЛИ право\n"
    "                                читать и добавлять, но не менять и не удалять\n"
    "  add ФАЙЛ|ПАПКА…               добавить файлы измерений (в папках: *.rad, вглубь)\n"
    "  list                          приборы: первое и последнее измерение, число измерений и файлов\n"
    "  measurements --instrument N [--from T] [--to T] [--csv ВЫХОД]\n"
    "               [--plot РИСУНОК] [--report ВЫХОД]\n"
    "                                измерения прибора (T: ГГГГ-ММ-ДД[Tчч:мм[:сс]]);\n"
    "                                --plot: их график, как в radplot (.png, .svg, .pdf),\n"
    "                                --report: отчёт, как «Сохранить таблицу» (cp866)\n"
    "  gaps --instrument N [--longer-than D]\n"
    "                                промежутки без измерений и концы серий (D: 600, 90m, 2h, 1d)\n"
    "  files [--instrument N]        файлы архива и откуда они\n"
    "  conflicts [--instrument N]    измерения, о которых загрузки расходятся\n"
    "  extract ID ВЫХОД              исходные байты файла ID\n"
    "  check                         целостность: хэш каждого файла, источники каждого измерения\n"
    "  push --to URI                 отправить в архив PostgreSQL файлы, которых в нём нет\n"
    "\n"
    "Параметры:\n"
    "  --db АРХИВ    путь к файлу SQLite или URI PostgreSQL (postgresql://…);\n"
    "                по умолчанию $RADON_ARCHIVE, затем $XDG_DATA_HOME/radon/archive.sqlite\n"
    "  --json        результат одним объектом JSON\n"
    "  --help        эта справка; --version: версия программы\n"
    "\n"
    "Код завершения: 0 успех, 1 неверный вызов, 2 архив не открывается или недоступен,\n"
    "3 файл не прочитан (остальные добавлены), 4 проверка нашла ошибки,\n"
    "5 добавлено, но загрузки расходятся (конфликт), 6 выходной файл не записан.\n";

namespace {

struct Known {
  const char* name;
  Command command;
  std::size_t minWords, maxWords;  // after the command
};
constexpr Known kCommands[] = {
    {"init", Command::Init, 0, 0},           {"add", Command::Add, 1, SIZE_MAX},
    {"list", Command::List, 0, 0},           {"measurements", Command::Measurements, 0, 0},
    {"gaps", Command::Gaps, 0, 0},           {"files", Command::Files, 0, 0},
    {"conflicts", Command::Conflicts, 0, 0}, {"extract", Command::Extract, 2, 2},
    {"check", Command::Check, 0, 0},         {"push", Command::Push, 0, 0},
};

bool parseInt(const std::string& text, int64_t lo, int64_t hi, int64_t& v) {
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, v);
  return ec == std::errc() && p == end && v >= lo && v <= hi;
}

}  // namespace

std::optional<int64_t> parseDuration(const std::string& text) {
  if (text.empty()) return std::nullopt;
  int64_t unit = 1;
  std::string digits = text;
  switch (text.back()) {
    case 's': unit = 1; break;
    case 'm': unit = 60; break;
    case 'h': unit = 3600; break;
    case 'd': unit = 86400; break;
    default: digits.push_back('x');
  }
  digits.pop_back();
  int64_t v = 0;
  if (!parseInt(digits, 0, INT64_MAX / 86400, v)) return std::nullopt;
  return v * unit;
}

ParseResult parseCommandLine(const std::vector<std::string>& args) {
  ParseResult r;
  CliOptions& o = r.options;
  std::vector<std::string> words;
  std::vector<std::string> given;  // options seen, to check they belong to the command
  bool optionsOver = false;
  std::optional<std::string> fromText, toText;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (optionsOver || a.empty() || a[0] != '-' || a == "-") {
      words.push_back(a);
      continue;
    }
    if (a == "--") {
      optionsOver = true;
      continue;
    }
    if (a == "--help" || a == "-h") {
      o.command = Command::Help;
      return r;
    }
    if (a == "--version") {
      o.command = Command::Version;
      return r;
    }
    if (a == "--json") {
      o.json = true;
      continue;
    }
    static const char* const kWithValue[] = {"--db",          "--instrument",    "--from", "--to",    "--csv",
                                             "--longer-than", "--grant-station", "--plot", "--report"};
    bool takesValue = false;
    for (const char* k : kWithValue) takesValue = takesValue || a == k;
    if (!takesValue) {
      r.error = "Неизвестный параметр: " + a;
      return r;
    }
    if (i + 1 >= args.size()) {
      r.error = "После " + a + " нужно значение.";
      return r;
    }
    const std::string& v = args[++i];
    given.push_back(a);
    if (a == "--db") {
      if (v.empty()) {
        r.error = "Пустое имя архива в --db.";
        return r;
      }
      o.db = v;
    } else if (a == "--instrument") {
      int64_t n = 0;
      if (!parseInt(v, 0, 65535, n)) {
        r.error = "Неверный номер прибора: «" + v + "» (число от 0 до 65535).";
        return r;
      }
      o.instrument = static_cast<uint16_t>(n);
    } else if (a == "--from") {
      fromText = v;
    } else if (a == "--to") {
      toText = v;
    } else if (a == "--csv") {
      o.csvOut = v;
    } else if (a == "--plot") {
      if (!viewer::graph::pictureFormatForPath(v)) {
        r.error = "Рисунок --plot сохраняется как .png, .svg или .pdf: «" + v + "».";
        return r;
      }
      o.plotOut = v;
    } else if (a == "--report") {
      o.reportOut = v;
    } else if (a == "--longer-than") {
      const auto d = parseDuration(v);
      if (!d) {
        r.error = "Неверная длительность в --longer-than: «" + v + "» (например 600, 90m, 2h, 1d).";
        return r;
      }
      o.longerThanS = *d;
    } else if (a == "--grant-station") {
      o.grantRole = v;
    }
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
  const std::size_t n = words.size() - 1;
  if (n < known->minWords) {
    r.error = "Команде " + o.commandName + " не хватает аргументов.";
    return r;
  }
  if (n > known->maxWords) {
    r.error = "Лишний аргумент: " + words[known->maxWords + 1];
    return r;
  }
  // push --to names an archive; the time filters take a time.
  if (o.command == Command::Push && toText) {
    o.pushTo = *toText;
    toText.reset();
    for (std::string& g : given)
      if (g == "--to") g = "--to URI";
  }
  for (auto [text, code, name] :
       {std::tuple{&fromText, &o.fromCode, "--from"}, std::tuple{&toText, &o.toCode, "--to"}}) {
    if (!*text) continue;
    *code = parseTimeCode(**text);
    if (!*code) {
      r.error = std::string("Неверное время в ") + name + ": «" + **text + "» (ГГГГ-ММ-ДД или ГГГГ-ММ-ДДTчч:мм[:сс]).";
      return r;
    }
  }
  // Which options each command takes.
  auto allowed = [&](const std::string& opt) {
    if (opt == "--db") return true;
    switch (o.command) {
      case Command::Init: return opt == "--grant-station";
      case Command::Measurements:
        return opt == "--instrument" || opt == "--from" || opt == "--to" || opt == "--csv" || opt == "--plot" ||
               opt == "--report";
      case Command::Gaps: return opt == "--instrument" || opt == "--longer-than";
      case Command::Files:
      case Command::Conflicts: return opt == "--instrument";
      case Command::Push: return opt == "--to URI";
      default: return false;
    }
  };
  for (const std::string& opt : given)
    if (!allowed(opt)) {
      const std::string shown = opt == "--to URI" ? "--to" : opt;
      r.error = "Параметр " + shown + " не относится к команде " + o.commandName + ".";
      return r;
    }
  if ((o.command == Command::Measurements || o.command == Command::Gaps) && !o.instrument) {
    r.error = "Команде " + o.commandName + " нужен --instrument N.";
    return r;
  }
  {
    // Two outputs to one file would leave only the last.
    const std::string* outs[] = {&o.csvOut, &o.plotOut, &o.reportOut};
    for (int a = 0; a < 3; ++a)
      for (int b = a + 1; b < 3; ++b)
        if (!outs[a]->empty() && *outs[a] == *outs[b]) {
          r.error = "--csv, --plot и --report пишут в разные файлы.";
          return r;
        }
  }
  if (o.fromCode && o.toCode && *o.fromCode >= *o.toCode) {
    r.error = "--from должно быть раньше --to.";
    return r;
  }
  if (o.command == Command::Push && o.pushTo.empty()) {
    r.error = "Команде push нужен --to URI (архив PostgreSQL).";
    return r;
  }
  if (o.command == Command::Extract) {
    int64_t id = 0;
    if (!parseInt(words[1], 1, INT64_MAX, id)) {
      r.error = "Неверный номер файла: «" + words[1] + "».";
      return r;
    }
    o.fileId = id;
    o.paths = {words[2]};
  } else {
    o.paths.assign(words.begin() + 1, words.end());
  }
  return r;
}

}  // namespace rad::programs::radarchive
