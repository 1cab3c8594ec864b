/*
 * Turns radarchive's argument list into a CliOptions or one Russian error text. An option table is
 * filled with callbacks that write straight into the options and a scratch record. Parsing runs
 * them, and only then are the words and options judged together, because what an option means or
 * whether it is allowed can depend on the command. Checks run in a fixed order and stop at the
 * first failure, so later ones rely on what earlier ones settled. Help text is produced from the
 * same table, so an option added there appears in both.
 */
#include "programs/radarchive/command_line.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <span>
#include <tuple>

#include "command_line/option_table.h"
#include "measurement/file_measurements.h"
#include "measurement/time_code.h"
#include "stations/mqtt/texts/mqtt_texts.h"
#include "viewer/graph/core/picture_format.h"
#include "viewer/reports/text/stats_text.h"

namespace rad::programs::radarchive {
using namespace rad::measurement;

namespace {

// One row of the command table: the word typed, the enum value it selects, and the inclusive range
// of words that may follow it.
struct Known {
  const char* name;
  Command command;
  std::size_t minWords, maxWords;  // after the command
};
// Each Command except Help and Version has a row here; those two come from the option table's own
// actions. SIZE_MAX means no upper limit. Zone's 0 to 1 is only the outer bound: whether its word
// is required depends on --station and is checked in parseCommandLine.
constexpr Known kCommands[] = {
    {"init", Command::Init, 0, 0},           {"add", Command::Add, 1, SIZE_MAX},
    {"list", Command::List, 0, 0},           {"measurements", Command::Measurements, 0, 0},
    {"gaps", Command::Gaps, 0, 0},           {"files", Command::Files, 0, 0},
    {"conflicts", Command::Conflicts, 0, 0}, {"extract", Command::Extract, 2, 2},
    {"check", Command::Check, 0, 0},         {"push", Command::Push, 0, 0},
    {"ingest", Command::Ingest, 0, 0},       {"attempts", Command::Attempts, 0, 0},
    {"status", Command::Status, 0, 0},       {"zone", Command::Zone, 0, 1},
    {"metrics", Command::Metrics, 0, 0},     {"alerts", Command::Alerts, 0, 0},
    {"publish", Command::Publish, 0, 0},
};

// Succeeds only if the whole text is a decimal number within lo to hi inclusive. The p == end test
// refuses trailing characters such as "12x", and from_chars itself refuses empty text, a leading
// space or a plus sign. Use v only after a true result: a number outside the range has already
// been written to it.
bool parseInt(const std::string& text, int64_t lo, int64_t hi, int64_t& v) {
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, v);
  return ec == std::errc() && p == end && v >= lo && v <= hi;
}

// Handed to givenCommand, so that a line the option table refused can still be matched to a
// command name.
bool isCommand(const std::string& word) {
  return std::any_of(std::begin(kCommands), std::end(kCommands), [&](const Known& k) { return word == k.name; });
}

}  // namespace

// Strips one optional unit letter and multiplies: "90m" leaves "90" and unit 60, giving 5400. Zero
// is accepted here; callers that need a positive duration test for it themselves.
std::optional<int64_t> parseDuration(const std::string& text) {
  if (text.empty()) return std::nullopt;
  int64_t unit = 1;
  std::string digits = text;
  switch (text.back()) {
    case 's': unit = 1; break;
    case 'm': unit = 60; break;
    case 'h': unit = 3600; break;
    case 'd': unit = 86400; break;
    // With no unit letter a filler is appended, so the pop_back below removes the filler and not a
    // digit: "600" becomes "600x", then "600". An unknown letter stays in place and fails as a
    // number: "5w" becomes "5wx", then "5w".
    default: digits.push_back('x');
  }
  digits.pop_back();
  int64_t v = 0;
  // The upper bound is divided by the largest unit, so v * unit cannot overflow whichever letter
  // was given. A lone "m" leaves an empty string here and is refused, as is a negative number.
  if (!parseInt(digits, 0, INT64_MAX / 86400, v)) return std::nullopt;
  return v * unit;
}

namespace {

// What the callbacks collect but cannot settle on their own. The times stay as text because --to
// means a time or an archive URI depending on the command, which may not have been read yet.
struct Given {
  std::vector<std::string> words;
  std::vector<std::string> options;  // options with a value, to check they belong to the command
  std::optional<std::string> fromText, toText, sinceText;
};

// radarchive's options; `o` and `g` get what they say.
void describe(command_line::OptionTable& t, CliOptions& o, Given& g) {
  using command_line::Refusal;
  // A row for one option that takes a value. The callback stores the value and returns an empty
  // Refusal to accept it, or a Refusal with a message to reject it.
  struct Option {
    const char* name;
    const char* valueName;
    const char* text;
    std::function<Refusal(const std::string&)> take;
  };
  // An option whose value is taken as it is given.
  auto keep = [](auto& to) {
    // The returned callback holds a reference to the target, so the CliOptions and Given passed to
    // describe must outlive any parse of the table. The target may be a string or an optional
    // string; with an optional, an empty value still counts as given.
    return [&to](const std::string& v) {
      to = v;
      return Refusal();
    };
  };
  const Option withValue[] = {
      {"--db", "АРХИВ",
       "путь к файлу SQLite или URI PostgreSQL (postgresql://…);\n"
       "по умолчанию $RADON_ARCHIVE, затем $XDG_DATA_HOME/radon/archive.sqlite",
       [&o](const std::string& v) {
         // An empty db later means "use the default archive", so an explicit empty name is refused
         // instead of quietly selecting another archive.
         if (v.empty()) return Refusal("Пустое имя архива в --db.");
         o.db = v;
         return Refusal();
       }},
      {"--instrument", "N", "номер прибора (0 … 65535)",
       [&o](const std::string& v) {
         int64_t n = 0;
         // The range is checked in 64 bits before narrowing, so 65536 is refused and does not wrap
         // to instrument 0.
         if (!parseInt(v, 0, 65535, n)) return Refusal("Неверный номер прибора: «" + v + "» (число от 0 до 65535).");
         o.instrument = static_cast<uint16_t>(n);
         return Refusal();
       }},
      {"--from", "T", "measurements: с T включительно (ГГГГ-ММ-ДД[Tчч:мм[:сс]])", keep(g.fromText)},
      {"--to", "T|URI", "measurements: до T; push: архив PostgreSQL, куда отправить", keep(g.toText)},
      {"--csv", "ВЫХОД", "measurements: таблица CSV", keep(o.csvOut)},
      {"--csv-dialect", "ДИАЛЕКТ",
       "measurements: диалект --csv: plain (запятая, точка, UTF-8; по умолчанию)\n"
       "или excel-ru (точка с запятой, десятичная запятая, UTF-8 с BOM, CR LF)",
       [&o](const std::string& v) {
         const std::optional<output::CsvStyle> style = output::parseCsvStyle(v);
         if (!style) return Refusal("Неверный диалект CSV: «" + v + "» (нужно " + output::kCsvStyleNames + ").");
         o.csvStyle = *style;
         return Refusal();
       }},
      {"--plot", "РИСУНОК", "measurements: график, как в radplot (.png, .svg, .pdf)",
       [&o](const std::string& v) {
         // Only the suffix is tested here and the format itself is discarded; the aim is to refuse
         // an unusable name while still parsing.
         if (!viewer::graph::pictureFormatForPath(v))
           return Refusal("Рисунок --plot сохраняется как .png, .svg или .pdf: «" + v + "».");
         o.plotOut = v;
         return Refusal();
       }},
      {"--report", "ВЫХОД", "measurements: отчёт, как «Сохранить таблицу» (cp866)", keep(o.reportOut)},
      {"--protocol", "ВЫХОД.pdf",
       "measurements: протокол измерений за период (PDF, A4): средняя,\nпокрытие, среднемесячные значения, "
       "исходные файлы",
       [&o](const std::string& v) {
         // An empty protocolOut stands for "no protocol wanted" in the later checks, so an empty
         // name has to be refused here.
         if (v.empty()) return Refusal("Пустое имя файла в --protocol.");
         o.protocolOut = v;
         return Refusal();
       }},
      {"--longer-than", "D", "gaps: только промежутки длиннее D (600, 90m, 2h, 1d)",
       [&o](const std::string& v) {
         const auto d = parseDuration(v);
         if (!d) return Refusal("Неверная длительность в --longer-than: «" + v + "» (например 600, 90m, 2h, 1d).");
         o.longerThanS = *d;
         return Refusal();
       }},
      {"--levels", "УРОВНИ",
       "status: уровни для средних через «;» ([НАЗНАЧЕНИЕ:]ВИД:ЗНАЧЕНИЕ, например «ЭРОА:100; ОА:300»)",
       [&o](const std::string& v) {
         // Assigned before it is tested: an unreadable list leaves the optional empty, which is
         // also its state when --levels is absent, so only the refusal tells the two apart.
         o.statusLevels = viewer::reports::parseReferenceLevels(v);
         if (!o.statusLevels) return Refusal("Неверные уровни в --levels: «" + v + "» (например «ЭРОА:100; ОА:300»).");
         return Refusal();
       }},
      {"--grant-station", "РОЛЬ", "init: роль PostgreSQL станции: читать и передавать файлы от своего имени",
       keep(o.grantStation)},
      {"--grant-viewer", "РОЛЬ", "init: роль PostgreSQL только для чтения (radplot --archive)", keep(o.grantViewer)},
      {"--station", "СТАНЦИЯ",
       "zone: роль станции, чьим приборам задаётся часовой пояс;\n"
       "publish: имя станции в темах (по умолчанию имя компьютера)",
       keep(o.station)},
      {"--textfile", "ФАЙЛ", "metrics: заменить ФАЙЛ (*.prom) для node exporter",
       [&o](const std::string& v) {
         // An empty textfile means standard output, so an empty name must not pass as a file
         // request.
         if (v.empty()) return Refusal("Пустое имя файла в --textfile.");
         o.textfile = v;
         return Refusal();
       }},
  };
  // publish's own.
  auto duration = [](int64_t& to, const char* name, int64_t most) {
    // Builds a callback for a duration from 1 second to most. The limit and the option name are
    // copied into it, while the target is held by reference and so must outlive the table.
    return [&to, name, most](const std::string& v) {
      const auto d = parseDuration(v);
      // Zero parses as a valid duration and is refused separately. With the --expire-after limit
      // of 30 * 86400 = 2592000 seconds, "30d" is accepted and "31d" is not.
      if (!d || *d == 0 || *d > most)
        return Refusal(std::string("Неверная длительность в ") + name + ": «" + v + "» (от 1 с до " +
                       std::to_string(most) + " с; например 90s, 3h).");
      to = *d;
      return Refusal();
    };
  };
  PublishOptions& p = o.publish;
  const Option publishOptions[] = {
      {"--mqtt", "URI", "publish: брокер MQTT, mqtt://ХОСТ[:ПОРТ] или mqtts://ХОСТ[:ПОРТ] (TLS)", keep(p.uri)},
      {"--since", "T", "publish: не отправлять измерения, начатые раньше T", keep(g.sinceText)},
      {"--credentials", "ФАЙЛ", "publish: имя и пароль брокера (строки user и password; права 0600)",
       keep(p.credentials)},
      {"--ca-file", "ФАЙЛ", "publish: сертификат центра, подписавшего брокер (mqtts://)", keep(p.caFile)},
      {"--cert", "ФАЙЛ", "publish: сертификат клиента TLS (вход по сертификату)", keep(p.certFile)},
      {"--key", "ФАЙЛ", "publish: ключ сертификата клиента", keep(p.keyFile)},
      {"--topic-prefix", "ТЕМА", "publish: начало тем (по умолчанию radon)", keep(p.prefix)},
      {"--discovery-prefix", "ТЕМА", "publish: начало тем обнаружения Home Assistant (по умолчанию homeassistant)",
       keep(p.discoveryPrefix)},
      {"--expire-after", "D", "publish: через сколько без новых данных значение устаревает (по умолчанию 3h)",
       duration(p.expireAfterS, "--expire-after", 30 * 86400)},
      {"--timeout", "D", "publish: сколько ждать ответа брокера (по умолчанию 10s)",
       duration(p.timeoutS, "--timeout", 300)},
  };
  // Both arrays are registered through one loop so that every option with a value from them gets
  // the same wrapper, which records its name for the check against the command.
  for (const std::span<const Option> options :
       {std::span<const Option>(withValue), std::span<const Option>(publishOptions)})
    for (const Option& opt : options) {
      const std::string name = opt.name;
      // The callback copies name and take because the arrays are locals of this function and are
      // gone by the time the table is parsed.
      t.value(
          name, opt.valueName, opt.text,
          [&g, name, take = opt.take](const std::string& v) {
            g.options.push_back(name);
            return take(v);
          },
          true);
    }
  // These options go straight into o.protocol and are not recorded in g.options, so the
  // per-command check does not see them; parseCommandLine tests --field and --settings on their
  // own.
  radreport::addProtocolOptions(t, o.protocol);
  t.flag(
       "--json", "результат одним объектом JSON",
       [&o] {
         // Unlike the two flags below, --json does not record its name, so the per-command check
         // lets it through for any command. The one command that refuses it, metrics, has its own
         // test.
         o.json = true;
         return Refusal();
       },
       true)
      .flag(
          "--follow", "ingest: не завершаться, принимать то, что приходит",
          [&o, &g] {
            o.follow = true;
            // Flags bypass the loop above, so a flag tied to one command must add its own name
            // here; without this line --follow would be accepted with any command.
            g.options.push_back("--follow");
            return Refusal();
          },
          true)
      .flag(
          "--openmetrics", "metrics: измерения с их временем (OpenMetrics) для promtool",
          [&o, &g] {
            o.openMetrics = true;
            g.options.push_back("--openmetrics");
            return Refusal();
          },
          true)
      .words("КОМАНДА", "команда и её аргументы (ниже)",
             [&g](const std::string& w) {
               // Words are kept in the order given: the first is the command and the rest are its
               // arguments. Nothing is judged here, since counts and meaning need the command's
               // row.
               g.words.push_back(w);
               return Refusal();
             })
      .footer(
          "Команды:\n"
          "  init [--grant-station РОЛЬ] [--grant-viewer РОЛЬ]\n"
          "                                создать или обновить схему архива (PostgreSQL: её владелец);\n"
          "                                станции — читать и передавать файлы от своего имени,\n"
          "                                читателю — только читать; никому не менять и не удалять\n"
          "  add ФАЙЛ|ПАПКА…               добавить файлы измерений (в папках: *.rad, вглубь)\n"
          "  list                          приборы: первое и последнее измерение, число измерений и файлов\n"
          "  measurements --instrument N [--from T] [--to T] [--csv ВЫХОД [--csv-dialect ДИАЛЕКТ]]\n"
          "               [--plot РИСУНОК] [--report ВЫХОД]\n"
          "               [--protocol ВЫХОД.pdf [--field ИМЯ=ЗНАЧЕНИЕ]... [--settings ФАЙЛ]]\n"
          "                                измерения прибора (T: ГГГГ-ММ-ДД[Tчч:мм[:сс]]);\n"
          "                                --plot: их график, как в radplot (.png, .svg, .pdf),\n"
          "                                --report: отчёт, как «Сохранить таблицу» (cp866),\n"
          "                                --protocol: протокол измерений за период (PDF)\n"
          "  gaps --instrument N [--longer-than D]\n"
          "                                промежутки без измерений и концы серий (D: 600, 90m, 2h, 1d)\n"
          "  files [--instrument N]        файлы архива и откуда они\n"
          "  attempts [--instrument N]     каждая попытка загрузки: когда, откуда, что она дала\n"
          "  conflicts [--instrument N]    измерения, о которых загрузки расходятся\n"
          "  extract ID ВЫХОД              исходные байты файла ID\n"
          "  check                         целостность: каждый файл, каждое поле каждого измерения, конфликты\n"
          "  push --to URI                 передать в архив PostgreSQL файлы и попытки загрузки,\n"
          "                                которых в нём нет (пачками, от имени роли станции)\n"
          "  ingest [--follow]             PostgreSQL, владелец: принять переданное станциями\n"
          "                                (--follow: не завершаться, ждать новых)\n"
          "  status [--instrument N] [--levels УРОВНИ] [--settings ФАЙЛ]\n"
          "                                каждый прибор: связь, возраст данных, часы, промежутки,\n"
          "                                конфликты, средние за 24 ч и 30 сут с U, состояние\n"
          "  zone [--station СТАНЦИЯ ПОЯС] PostgreSQL: часовые пояса часов приборов станций;\n"
          "                                владелец задаёт пояс станции (Europe/Moscow или +03:00)\n"
          "  metrics [--instrument N] [--textfile ФАЙЛ]\n"
          "                                показатели приборов для Prometheus (--textfile: файл\n"
          "                                для node exporter, заменяется целиком)\n"
          "  metrics --openmetrics [--instrument N] [--from T] [--to T]\n"
          "                                измерения с их временем (OpenMetrics) для\n"
          "                                promtool tsdb create-blocks-from openmetrics\n"
          "  alerts [--settings ФАЙЛ] [--instrument N]\n"
          "                                оповещения: правила из файла настроек (по умолчанию\n"
          "                                $XDG_CONFIG_HOME/radon/alerts.ini), каждое начало и конец\n"
          "                                один раз, доставка команде, почтой, в журнал\n"
          "  publish --mqtt URI [--since T] [--credentials ФАЙЛ] [--instrument N]\n"
          "                                отправить брокеру MQTT измерения, которых он ещё не получил\n"
          "                                (QoS 1, по порядку времени), и обнаружение Home Assistant\n"
          "\n"
          "Код завершения: 0 успех, 1 неверный вызов, 2 архив не открывается или недоступен,\n"
          "3 файл не прочитан (остальные добавлены), 4 проверка нашла ошибки,\n"
          "5 добавлено, но загрузки расходятся (конфликт), 6 выходной файл или стандартный вывод\n"
          "не записан, 7 в архиве нет прибора --instrument N или станции --station;\n"
          "status: 8 есть прибор в состоянии «тревога», 9 тревоги нет, но есть «внимание»;\n"
          "alerts: 8 есть действующие оповещения, 10 оповещение не доставлено (повторится);\n"
          "metrics: 2 архив не читается, 6 файл --textfile или стандартный вывод не записан\n"
          "(прежний файл --textfile остаётся как был), 7 нет прибора --instrument N;\n"
          "publish: 11 брокер недоступен, 12 брокер отказал во входе, 13 соединение прервалось\n"
          "(неотправленное уйдёт при следующем запуске).\n");
}

// Shared by usageText and parseCommandLine, so the help and the parser start from the same heading
// and wording.
command_line::OptionTable table() {
  return command_line::OptionTable(
      "radarchive [--db АРХИВ] [--json] КОМАНДА",
      "Архив измерений ОРИС-01: каждый файл один раз, каждое измерение один раз на прибор.",
      command_line::OptionTable::Wording::Sentence);
}

}  // namespace

// The options and scratch record exist only because describe needs targets for its callbacks; no
// parse takes place, so nothing is written to them.
std::string usageText() {
  CliOptions o;
  Given g;
  command_line::OptionTable t = table();
  describe(t, o, g);
  return t.help();
}

// Runs the table first, then checks the command and its word count, the times, the options
// allowed, the combinations, and last the command's own values. On an error the options may be
// partly filled, so a caller must look at error before using them.
ParseResult parseCommandLine(const std::vector<std::string>& args) {
  ParseResult r;
  // An alias into the result, so whatever the callbacks stored is returned on every path,
  // including the early returns with an error.
  CliOptions& o = r.options;
  Given seen;
  command_line::OptionTable t = table();
  describe(t, o, seen);
  const command_line::Parsed parsed = t.parse(args);
  switch (parsed.action) {
    // Help and version return before any check of the words, so they need no command.
    case command_line::Parsed::Action::Help: o.command = Command::Help; return r;
    case command_line::Parsed::Action::Version: o.command = Command::Version; return r;
    case command_line::Parsed::Action::WrongUsage:
      r.error = parsed.error;
      // The line was refused before the words could be checked, so the command name is worked out
      // from the raw arguments and the words collected, letting the error still name its command.
      o.commandName = command_line::givenCommand(args, seen.words, isCommand);
      return r;
    case command_line::Parsed::Action::Run: break;
  }
  const std::vector<std::string>& words = seen.words;
  // Named in --json also when the rest of the line is wrong.
  o.commandName = words.empty() ? std::string() : words[0];
  std::vector<std::string>& given = seen.options;
  std::optional<std::string>& fromText = seen.fromText;
  std::optional<std::string>& toText = seen.toText;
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
  // Counts the words after the command: "extract 5" gives n = 1, below the minimum of 2, and is
  // refused.
  const std::size_t n = words.size() - 1;
  if (n < known->minWords) {
    r.error = "Команде " + o.commandName + " не хватает аргументов.";
    return r;
  }
  if (n > known->maxWords) {
    r.error = "Лишний аргумент: " + words[known->maxWords + 1];
    // Names the first word too many: for "list x" maxWords is 0, so it is words[1]. For add,
    // maxWords is SIZE_MAX, which n cannot exceed, so the + 1 never wraps in use.
    return r;
  }
  // push --to names an archive; the time filters take a time.
  if (o.command == Command::Push && toText) {
    o.pushTo = *toText;
    // Cleared so that the time loop below does not try to read the archive URI as a time.
    toText.reset();
    // Renames the recorded option so that allowed can tell push's --to from the time filter of
    // measurements and metrics. A repeated --to is recorded more than once, so the whole list is
    // walked.
    for (std::string& g : given)
      if (g == "--to") g = "--to URI";
  }
  // Runs the same conversion for both limits through pointers to the text and its destination. An
  // absent option leaves its code empty, meaning no limit on that side. It comes before the option
  // check, so "list --from x" is reported as a wrong time.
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
      case Command::Init: return opt == "--grant-station" || opt == "--grant-viewer";
      case Command::Ingest: return opt == "--follow";
      case Command::Measurements:
        return opt == "--instrument" || opt == "--from" || opt == "--to" || opt == "--csv" || opt == "--csv-dialect" ||
               opt == "--plot" || opt == "--report" || opt == "--protocol";
      case Command::Gaps: return opt == "--instrument" || opt == "--longer-than";
      case Command::Files:
      case Command::Attempts:
      case Command::Conflicts: return opt == "--instrument";
      case Command::Push: return opt == "--to URI";
      case Command::Status: return opt == "--instrument" || opt == "--levels";
      case Command::Zone: return opt == "--station";
      case Command::Metrics:
        return opt == "--instrument" || opt == "--textfile" || opt == "--openmetrics" ||
               (o.openMetrics && (opt == "--from" || opt == "--to"));
      case Command::Alerts: return opt == "--instrument";
      case Command::Publish:
        return opt == "--instrument" || opt == "--mqtt" || opt == "--since" || opt == "--credentials" ||
               opt == "--ca-file" || opt == "--cert" || opt == "--key" || opt == "--topic-prefix" ||
               opt == "--discovery-prefix" || opt == "--station" || opt == "--expire-after" || opt == "--timeout";
      // Add, List, Extract and Check end here: among the recorded options they take only --db.
      default: return false;
    }
  };
  for (const std::string& opt : given)
    if (!allowed(opt)) {
      const std::string shown = opt == "--to URI" ? "--to" : opt;
      r.error = "Параметр " + shown + " не относится к команде " + o.commandName + ".";
      return r;
    }
  // alerts and status take --settings for the alert settings file.
  if ((o.protocol.anyField() ||
       (o.protocol.settingsGiven && o.command != Command::Alerts && o.command != Command::Status)) &&
      o.protocolOut.empty()) {
    // --protocol has already been limited to measurements by allowed and cannot be empty, so a
    // non-empty protocolOut implies that command. The exception for alerts and status covers
    // --settings only; --field is still refused with them.
    r.error = "--field и --settings действуют только с measurements --protocol.";
    return r;
  }
  // Tests whether the option was given, not its value: instrument 0 is a valid number and passes.
  if ((o.command == Command::Measurements || o.command == Command::Gaps) && !o.instrument) {
    r.error = "Команде " + o.commandName + " нужен --instrument N.";
    return r;
  }
  {
    // Two outputs to one file would leave only the last.
    const std::string* outs[] = {&o.csvOut, &o.plotOut, &o.reportOut, &o.protocolOut};
    // Compares each pair of the four names once; empty names are outputs not asked for, and may
    // coincide.
    for (int a = 0; a < 4; ++a)
      for (int b = a + 1; b < 4; ++b)
        if (!outs[a]->empty() && *outs[a] == *outs[b]) {
          r.error = "--csv, --plot, --report и --protocol пишут в разные файлы.";
          return r;
        }
  }
  // The style has a default, so its value cannot show whether the option was given; the recorded
  // names can.
  if (o.csvOut.empty() && std::find(given.begin(), given.end(), "--csv-dialect") != given.end()) {
    r.error = "--csv-dialect действует только с --csv.";
    return r;
  }
  // The start is inclusive and the end is not, so equal times would select nothing and are refused
  // along with reversed ones.
  if (o.fromCode && o.toCode && *o.fromCode >= *o.toCode) {
    r.error = "--from должно быть раньше --to.";
    return r;
  }
  if (o.command == Command::Metrics && o.openMetrics && !o.textfile.empty()) {
    r.error = "--textfile — текущие показатели, --openmetrics — история в стандартный вывод: одно из двух.";
    return r;
  }
  if (o.command == Command::Metrics && o.json) {
    r.error = "Команда metrics пишет формат Prometheus, не JSON.";
    return r;
  }
  // Also catches --to with an empty value, which was moved to pushTo as an empty string.
  if (o.command == Command::Push && o.pushTo.empty()) {
    r.error = "Команде push нужен --to URI (архив PostgreSQL).";
    return r;
  }
  // Station and zone word must come together or not at all. Neither lists the zones and both set
  // one; a mismatch is refused, with the message chosen by which half is present.
  if (o.command == Command::Zone && o.station.has_value() != (n == 1)) {
    r.error = o.station ? "Команде zone --station нужен пояс: zone --station СТАНЦИЯ ПОЯС."
                        : "Пояс задаётся станции: zone --station СТАНЦИЯ ПОЯС.";
    return r;
  }
  // words[1] exists because the check above let a station through only with exactly one argument.
  if (o.command == Command::Zone && o.station) o.zone = words[1];
  if (o.command == Command::Publish) {
    PublishOptions& p = o.publish;
    if (p.uri.empty()) {
      r.error = "Команде publish нужен --mqtt URI (брокер MQTT).";
      return r;
    }
    // The URI is parsed here only to report its fault before anything connects; the text itself
    // stays in the options and the parsed parts are dropped.
    if (const auto u = stations::mqtt::parseBrokerUri(p.uri); u.fault != stations::mqtt::UriFault::None) {
      r.error = stations::mqtt::uriFaultText(u.fault, p.uri);
      return r;
    }
    // Both prefixes are tested whether typed or left at their defaults, so an empty --topic-prefix
    // value also reaches validPrefix.
    for (const std::string* prefix : {&p.prefix, &p.discoveryPrefix})
      if (!stations::mqtt::validPrefix(*prefix)) {
        r.error = stations::mqtt::prefixFaultText(*prefix);
        return r;
      }
    // Converted only inside the publish branch; with any other command --since has already been
    // refused as not belonging to it.
    if (seen.sinceText) {
      p.sinceCode = parseTimeCode(*seen.sinceText);
      if (!p.sinceCode) {
        r.error = "Неверное время в --since: «" + *seen.sinceText + "» (ГГГГ-ММ-ДД или ГГГГ-ММ-ДДTчч:мм[:сс]).";
        return r;
      }
    }
    // --station is shared with zone and arrives in o.station. It is copied only when given, so
    // otherwise the publish station stays empty, which stands for the host's name.
    if (o.station) p.station = *o.station;
    // True when exactly one of the two is set; both or neither pass.
    if (p.keyFile.empty() != p.certFile.empty()) {
      r.error = "--cert и --key задаются вместе.";
      return r;
    }
  }
  if (o.command == Command::Extract) {
    int64_t id = 0;
    // File numbers start at 1, so "0" and negative numbers are refused. Both words exist, as the
    // table demands exactly two for extract.
    if (!parseInt(words[1], 1, INT64_MAX, id)) {
      r.error = "Неверный номер файла: «" + words[1] + "».";
      return r;
    }
    o.fileId = id;
    o.paths = {words[2]};
  } else {
    // Takes everything after the command: add's files and folders, and an empty list for commands
    // without arguments. The zone word also lands here, besides being stored in o.zone.
    o.paths.assign(words.begin() + 1, words.end());
  }
  return r;
}

}  // namespace rad::programs::radarchive
