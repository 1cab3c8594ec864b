#include "programs/radreport/radreport_cli.h"

#include <unistd.h>

#include <limits>
#include <memory>

#include "files/printable_name.h"
#include "files/safe_file.h"
#include "measurement/decode.h"
#include "measurement/series_index.h"
#include "rad_version.h"
#include "viewer/data/core/decode_text.h"
#include "viewer/data/core/series_list.h"
#include "viewer/reports/core/csv_export.h"
#include "viewer/reports/core/report.h"
#include "viewer/reports/text/stats_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace rad::programs::radreport {

using namespace rad::viewer;

namespace {
constexpr const char* kUsage =
    "Использование:\n"
    "  radreport ФАЙЛ               список серий файла измерений (*.rad)\n"
    "  radreport ФАЙЛ --series K    измерения серии K (номер п/п в списке)\n"
    "  radreport ФАЙЛ --series K --report ВЫХОД [--range A-B]\n"
    "                               текстовый отчёт (CP866, CR LF), как «Сохранить таблицу»\n"
    "  radreport ФАЙЛ --series K --csv ВЫХОД [--range A-B]\n"
    "                               таблица CSV (UTF-8) для электронных таблиц\n"
    "  radreport ФАЙЛ --series K --plot РИСУНОК [--range A-B] [--size ШxВ]\n"
    "                               график, как в окне: PNG, SVG или PDF по расширению\n"
    "                               (.png, .svg, .pdf); размер по умолчанию 707x328\n"
    "  radreport ФАЙЛ --series K --stats [--range A-B] [--json] [--level ВИД:ЗНАЧЕНИЕ]...\n"
    "                               [--factor F] [--instrument-uncertainty P]\n"
    "                               статистика диапазона: среднее, неопределённость U,\n"
    "                               ЭРОА и заключение для каждого контрольного уровня\n"
    "  radreport ФАЙЛ --series K --protocol ВЫХОД.pdf [--range A-B] [--field ИМЯ=ЗНАЧЕНИЕ]...\n"
    "                               [--level ВИД:ЗНАЧЕНИЕ]... [--factor F] [--instrument-uncertainty P]\n"
    "                               протокол измерений (PDF, A4): статистика, заключение,\n"
    "                               график и таблица диапазона\n"
    "  radreport --help             эта справка\n"
    "  radreport --version          версия программы\n"
    "\n"
    "Список: № п/п, № серии, начало, конец, активность.\n"
    "Серия: № изм., время начала, время оконч., активность, экспозиция.\n"
    "Поля разделены табуляцией, текст в UTF-8; сообщения в стандартный поток ошибок.\n"
    "--range A-B: измерения с A по B (по умолчанию вся серия); --report, --csv и\n"
    "--plot можно указать вместе, но не с одним и тем же файлом; ВЫХОД \"-\" — стандартный\n"
    "вывод. Файл измерений никогда не перезаписывается.\n"
    "CSV: number,start,end,exposure_s,activity_bq_m3,error_bq_m3;\n"
    "время в ISO 8601 с годом серии, пустое поле там, где отметка времени повреждена.\n"
    "--stats: U = ОА × √(δприб² + (2/√N)²), N = 128 × n отсчётов; ЭРОА = F × ОА.\n"
    "--level ВИД:ЗНАЧЕНИЕ: ВИД ЭРОА (eroa) или ОА (oa), значение в Бк/м3; заданные уровни\n"
    "заменяют уровни по умолчанию ЭРОА:100 и ЭРОА:200. --factor F: 0 < F <= 1, по умолчанию\n"
    "0.5. --instrument-uncertainty P: приборная расширенная неопределённость в процентах,\n"
    "0 … 100, по умолчанию 15. --json: то же одним объектом JSON.\n"
    "--field ИМЯ=ЗНАЧЕНИЕ: поле протокола; ИМЯ organization (организация), object (объект),\n"
    "room (помещение), operator (оператор) или note (примечание).\n"
    "Код выхода: 0 успех, 1 ошибка файла, серии или записи, 2 неверный вызов.\n";

// Digits only; a number too large for any file saturates.
std::optional<uint64_t> parseIndex(const std::string& s) {
  if (s.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<uint64_t>(c - '0');
    v = v > (std::numeric_limits<uint64_t>::max() - digit) / 10 ? std::numeric_limits<uint64_t>::max() : v * 10 + digit;
  }
  return v;
}

ParseResult wrong(std::string why) { return {std::nullopt, std::move(why)}; }

// "A-B" with 1 <= A <= B.
bool parseRange(const std::string& s, uint64_t& first, uint64_t& last) {
  const auto dash = s.find('-');
  if (dash == std::string::npos) return false;
  const std::optional<uint64_t> a = parseIndex(s.substr(0, dash));
  const std::optional<uint64_t> b = parseIndex(s.substr(dash + 1));
  if (!a || !b || *a < 1 || *a > *b) return false;
  first = *a;
  last = *b;
  return true;
}

// Whether two outputs reach one file; "-" is standard output, also when the other
// names it (/dev/stdout, a link to /proc/self/fd/1) or is the file it goes to.
bool sameOutput(const std::string& a, const std::string& b) {
  if (a == "-" || b == "-") return a == b || files::reachesDescriptor(a == "-" ? b : a, STDOUT_FILENO);
  return files::sameTarget(a, b);
}

// "WxH" within the picture limits.
bool parseSize(const std::string& s, int& width, int& height) {
  const auto x = s.find('x');
  if (x == std::string::npos) return false;
  const std::optional<uint64_t> w = parseIndex(s.substr(0, x));
  const std::optional<uint64_t> h = parseIndex(s.substr(x + 1));
  auto fits = [](std::optional<uint64_t> v) { return v && *v >= kMinPlotSide && *v <= kMaxPlotSide; };
  if (!fits(w) || !fits(h)) return false;
  width = static_cast<int>(*w);
  height = static_cast<int>(*h);
  return true;
}

// Writes one output file under the save rules ("-": standard output; /dev/stdout and
// its kin reach it too, through the save rules); false (with the message) when it
// could not be written.
bool writeOutput(const std::string& path, const std::string& bytes, const files::FileId& source, std::ostream& out,
                 std::ostream& err) {
  if (path == "-") {
    out << bytes;
    out.flush();
    if (out) return true;
    err << "Ошибка записи в стандартный вывод\n";
    return false;
  }
  const viewer::reports::WriteResult result = files::saveFile(path, bytes, std::span(&source, 1));
  if (!result.ok) err << "Невозможно сохранить файл " << files::printableName(path) << ": " << result.reason << '\n';
  return result.ok;
}

void printFields(std::ostream& out, const auto& fields) {
  bool first = true;
  for (const std::string& f : fields) {
    if (!first) out << '\t';
    out << f;
    first = false;
  }
  out << '\n';
}

std::string noSeriesText(const std::string& file) { return "В файле " + files::printableName(file) + " нет серий"; }

// An empty list is an answer, but a silent one looks like a failure: it is said.
int listSeries(const measurement::SeriesIndex& index, const std::string& file, std::ostream& out, std::ostream& err) {
  if (index.seriesCount == 0) err << noSeriesText(file) << '\n';
  for (std::size_t k = 1; k <= index.seriesCount; ++k) printFields(out, viewer::data::makeSeriesRow(index, k));
  return kExitOk;
}

int runSeries(const measurement::SeriesIndex& index, const Options& o, std::ostream& out, std::ostream& err,
              const PlotRenderer& plot, const ProtocolRenderer& protocol) {
  if (o.series < 1 || o.series > index.seriesCount) {
    if (index.seriesCount == 0)
      err << noSeriesText(o.file) << '\n';
    else
      err << "Нет серии " << o.seriesText << ": в файле серии 1 … " << index.seriesCount << '\n';
    return kExitFailure;
  }
  auto series = std::make_unique<measurement::DecodedSeries>();
  const viewer::data::DecodeOutcome outcome =
      viewer::data::decodeSeries(index, static_cast<std::size_t>(o.series), o.file, *series);
  for (const std::string& m : outcome.messages) err << m << '\n';
  switch (outcome.status) {
    case measurement::DecodeStatus::Ok: break;
    case measurement::DecodeStatus::NoMeasurements:
      err << viewer::data::kNoMeasurementsText << '\n';
      return kExitFailure;
    case measurement::DecodeStatus::FirstRecordBadDate: err << viewer::data::kBadDateText << '\n'; return kExitFailure;
    case measurement::DecodeStatus::FirstRecordBadTime: err << viewer::data::kBadTimeText << '\n'; return kExitFailure;
    case measurement::DecodeStatus::NoSuchSeries: err << "Нет серии " << o.seriesText << '\n'; return kExitFailure;
  }
  viewer::data::MeasurementTable table;
  table.fill(*series);
  if (o.reportOut.empty() && o.csvOut.empty() && o.plotOut.empty() && !o.stats && o.protocolOut.empty()) {
    for (int r = 1; r < table.rowCount(); ++r) printFields(out, table.row(r));
    return kExitOk;
  }
  viewer::reports::MeasRange range{1, static_cast<int>(series->measCount)};
  if (o.haveRange) {
    if (o.rangeLast > series->measCount) {
      err << "radreport: диапазон " << files::printableName(o.rangeText) << " вне серии: измерения 1 … "
          << series->measCount << "\n\n"
          << kUsage;
      return kExitUsage;
    }
    range = {static_cast<int>(o.rangeFirst), static_cast<int>(o.rangeLast)};
  }
  const viewer::reports::RangeStats st = viewer::reports::rangeStatistics(*series, range, o.statsSettings);
  if (o.stats) {
    if (o.json) {
      out << viewer::reports::statsJson(st) << '\n';
    } else {
      for (const viewer::reports::StatsLine& l : viewer::reports::statsLines(st))
        out << l.name << ": " << l.value << '\n';
      for (const viewer::reports::StatsLine& l : viewer::reports::verdictLines(st))
        out << l.name << ": " << l.value << '\n';
    }
  }
  if (!o.reportOut.empty() &&
      !writeOutput(o.reportOut,
                   viewer::reports::buildReportBytes(viewer::reports::makeReportHeader(index, *series), table, range),
                   index.source, out, err))
    return kExitFailure;
  if (!o.csvOut.empty() && !writeOutput(o.csvOut, viewer::reports::buildCsv(*series, range), index.source, out, err))
    return kExitFailure;
  if (!o.protocolOut.empty()) {
    const viewer::reports::ProtocolFacts facts = viewer::reports::makeProtocolFacts(
        index, *series, o.file, o.fields, st, std::string("radreport ") + kRadVersion);
    const std::string pdf =
        protocol ? protocol(facts, *series, table, viewer::reports::makeReportHeader(index, *series)) : std::string();
    if (pdf.empty()) {
      err << "Невозможно построить протокол для " << files::printableName(o.protocolOut) << '\n';
      return kExitFailure;
    }
    if (!writeOutput(o.protocolOut, pdf, index.source, out, err)) return kExitFailure;
  }
  if (!o.plotOut.empty()) {
    // The first view of the series, as the window shows it; a range zooms to it.
    viewer::graph::ViewState view = viewer::graph::firstSeriesView(*series, o.plotWidth, o.plotHeight);
    if (o.haveRange) viewer::graph::applyZoom(view, *series, range.first, range.last, o.plotWidth, o.plotHeight);
    const std::string picture = plot ? plot(o.plotFormat, o.plotWidth, o.plotHeight, *series, view) : std::string();
    if (picture.empty()) {
      err << "Невозможно построить график для " << files::printableName(o.plotOut) << '\n';
      return kExitFailure;
    }
    if (!writeOutput(o.plotOut, picture, index.source, out, err)) return kExitFailure;
  }
  return kExitOk;
}
}  // namespace

const char* usageText() { return kUsage; }

ParseResult parseArgs(const std::vector<std::string>& args) {
  // --help (then --version) wins wherever it stands among the options.
  for (const Mode asked : {Mode::Help, Mode::Version}) {
    for (const std::string& a : args) {
      if (a == "--") break;
      if (a == (asked == Mode::Help ? "--help" : "--version")) {
        Options o;
        o.mode = asked;
        return {o, {}};
      }
    }
  }

  Options o;
  bool haveFile = false;
  bool haveSeries = false;
  bool haveSize = false;
  bool haveFactor = false;
  bool haveInstrument = false;
  bool haveLevels = false;
  std::array<bool, viewer::reports::kProtocolFieldCount> haveField{};
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!optionsEnded && a == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && a == "--series") {
      if (haveSeries) return wrong("параметр --series указан дважды");
      if (i + 1 >= args.size()) return wrong("после --series нужен номер серии");
      const std::optional<uint64_t> k = parseIndex(args[++i]);
      if (!k) return wrong("номер серии не число: " + files::printableName(args[i]));
      o.series = *k;
      o.seriesText = args[i];
      haveSeries = true;
    } else if (!optionsEnded && (a == "--report" || a == "--csv" || a == "--plot" || a == "--protocol")) {
      std::string& target = a == "--report" ? o.reportOut
                            : a == "--csv"  ? o.csvOut
                            : a == "--plot" ? o.plotOut
                                            : o.protocolOut;
      if (!target.empty()) return wrong("параметр " + a + " указан дважды");
      if (i + 1 >= args.size() || args[i + 1].empty()) return wrong("после " + a + " нужно имя файла");
      target = args[++i];
      if (a == "--plot") {
        const std::optional<viewer::graph::PictureFormat> format = viewer::graph::pictureFormatForPath(target);
        if (!format)
          return wrong("формат рисунка задаётся расширением .png, .svg или .pdf: " + files::printableName(target));
        o.plotFormat = *format;
      }
    } else if (!optionsEnded && a == "--size") {
      if (haveSize) return wrong("параметр --size указан дважды");
      if (i + 1 >= args.size()) return wrong("после --size нужен размер ШxВ");
      if (!parseSize(args[++i], o.plotWidth, o.plotHeight))
        return wrong("неверный размер " + files::printableName(args[i]) + " (нужно ШxВ, от " +
                     std::to_string(kMinPlotSide) + " до " + std::to_string(kMaxPlotSide) + ")");
      haveSize = true;
    } else if (!optionsEnded && a == "--range") {
      if (o.haveRange) return wrong("параметр --range указан дважды");
      if (i + 1 >= args.size()) return wrong("после --range нужен диапазон A-B");
      if (!parseRange(args[++i], o.rangeFirst, o.rangeLast))
        return wrong("неверный диапазон " + files::printableName(args[i]) + " (нужно A-B, 1 <= A <= B)");
      o.rangeText = args[i];
      o.haveRange = true;
    } else if (!optionsEnded && (a == "--stats" || a == "--json")) {
      bool& flag = a == "--stats" ? o.stats : o.json;
      if (flag) return wrong("параметр " + a + " указан дважды");
      flag = true;
    } else if (!optionsEnded && a == "--field") {
      if (i + 1 >= args.size()) return wrong("после --field нужно поле ИМЯ=ЗНАЧЕНИЕ");
      const std::string& f = args[++i];
      const auto eq = f.find('=');
      const std::optional<std::size_t> which =
          eq == std::string::npos ? std::nullopt
                                  : viewer::reports::protocolFieldByName(std::string_view(f).substr(0, eq));
      if (!which)
        return wrong("неверное поле " + files::printableName(f) +
                     " (нужно ИМЯ=ЗНАЧЕНИЕ, ИМЯ organization, object, room, operator или note)");
      if (haveField[*which]) return wrong("поле " + files::printableName(f.substr(0, eq)) + " указано дважды");
      o.fields[*which] = viewer::reports::protocolFieldValue(std::string_view(f).substr(eq + 1));
      haveField[*which] = true;
    } else if (!optionsEnded && a == "--level") {
      if (i + 1 >= args.size()) return wrong("после --level нужен уровень ВИД:ЗНАЧЕНИЕ");
      const std::optional<viewer::reports::ReferenceLevel> level = viewer::reports::parseReferenceLevel(args[++i]);
      if (!level) return wrong("неверный уровень " + files::printableName(args[i]) + " (нужно ЭРОА:100 или ОА:300)");
      if (!haveLevels) o.statsSettings.levels.clear();
      if (o.statsSettings.levels.size() >= viewer::reports::kMaxReferenceLevels)
        return wrong("не больше " + std::to_string(viewer::reports::kMaxReferenceLevels) + " уровней --level");
      o.statsSettings.levels.push_back(*level);
      haveLevels = true;
    } else if (!optionsEnded && a == "--factor") {
      if (haveFactor) return wrong("параметр --factor указан дважды");
      if (i + 1 >= args.size()) return wrong("после --factor нужен множитель F");
      const std::optional<double> f = viewer::reports::parseDecimal(args[++i]);
      if (!f || !viewer::reports::validEroaFactor(*f))
        return wrong("неверный множитель " + files::printableName(args[i]) + " (0 < F <= 1)");
      o.statsSettings.eroaFactor = *f;
      haveFactor = true;
    } else if (!optionsEnded && a == "--instrument-uncertainty") {
      if (haveInstrument) return wrong("параметр --instrument-uncertainty указан дважды");
      if (i + 1 >= args.size()) return wrong("после --instrument-uncertainty нужно значение в процентах");
      const std::optional<double> p = viewer::reports::parseDecimal(args[++i]);
      if (!p || !viewer::reports::validInstrumentPercent(*p))
        return wrong("неверная приборная неопределённость " + files::printableName(args[i]) + " (0 … 100 %)");
      o.statsSettings.instrumentUncertainty = *p / 100;
      haveInstrument = true;
    } else if (!optionsEnded && a.size() > 1 && a[0] == '-') {
      return wrong("неизвестный параметр " + files::printableName(a));
    } else {
      if (haveFile) return wrong("лишний аргумент " + files::printableName(a));
      o.file = a;
      haveFile = true;
    }
  }
  if (!haveFile) return wrong("не указан файл");
  const bool protocol = !o.protocolOut.empty();
  const bool writes = !o.reportOut.empty() || !o.csvOut.empty() || !o.plotOut.empty() || o.stats || protocol;
  if (writes && !haveSeries) return wrong("--report, --csv, --plot, --stats и --protocol требуют --series K");
  if (o.haveRange && !writes)
    return wrong("--range действует только с --report, --csv, --plot, --stats или --protocol");
  if (o.json && !o.stats) return wrong("--json действует только с --stats");
  if ((haveLevels || haveFactor || haveInstrument) && !o.stats && !protocol)
    return wrong("--level, --factor и --instrument-uncertainty действуют только с --stats или --protocol");
  if (std::find(haveField.begin(), haveField.end(), true) != haveField.end() && !protocol)
    return wrong("--field действует только с --protocol");
  if (o.stats)
    for (const std::string* other : {&o.reportOut, &o.csvOut, &o.plotOut, &o.protocolOut})
      if (!other->empty() && sameOutput("-", *other))
        return wrong("--stats пишет в стандартный вывод: другой вывод туда же не поместится");
  if (haveSize && o.plotOut.empty()) return wrong("--size действует только с --plot");
  // One file cannot hold two outputs: the second would replace the first.
  const std::string* outputs[] = {&o.reportOut, &o.csvOut, &o.plotOut, &o.protocolOut};
  for (std::size_t i = 0; i < std::size(outputs); ++i)
    for (std::size_t j = i + 1; j < std::size(outputs); ++j)
      if (!outputs[i]->empty() && !outputs[j]->empty() && sameOutput(*outputs[i], *outputs[j]))
        return wrong("два вывода в один файл " + files::printableName(*outputs[i]));
  o.mode = haveSeries ? Mode::Series : Mode::List;
  return {o, {}};
}

int run(const Options& o, std::ostream& out, std::ostream& err, const PlotRenderer& plot,
        const ProtocolRenderer& protocol) {
  if (o.mode == Mode::Help) {
    out << kUsage;
  } else if (o.mode == Mode::Version) {
    out << "radreport " << kRadVersion << '\n';
  } else {
    auto index = std::make_unique<measurement::SeriesIndex>();
    measurement::readSeriesIndex(o.file, *index);
    if (!index->opened) {
      err << viewer::data::cannotOpenMessage(o.file, index->failure) << '\n';
      return kExitFailure;
    }
    const int code =
        o.mode == Mode::List ? listSeries(*index, o.file, out, err) : runSeries(*index, o, out, err, plot, protocol);
    if (code != kExitOk) return code;
  }
  out.flush();
  if (!out) {
    err << "Ошибка записи в стандартный вывод\n";
    return kExitFailure;
  }
  return kExitOk;
}

int runRadreport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const PlotRenderer& plot,
                 const ProtocolRenderer& protocol) {
  const ParseResult parsed = parseArgs(args);
  if (!parsed.options) {
    err << "radreport: " << parsed.error << "\n\n" << kUsage;
    return kExitUsage;
  }
  return run(*parsed.options, out, err, plot, protocol);
}

}  // namespace rad::programs::radreport
