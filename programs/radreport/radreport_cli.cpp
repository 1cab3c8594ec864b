/*
 * Parses radreport's command line and carries it out. parseArgs fills Options through callbacks
 * registered by describe, then checks the options against each other, so most wrong calls are
 * refused before the measurement file is read. run reads the series index and either lists the
 * series or passes one to runSeries, which decodes it and makes the requested outputs. Drawing and
 * the lab's settings come in as callbacks, and all messages go to the error stream, which keeps
 * standard output for data. Exit codes tell a wrong call from a failure with a file, series or
 * output.
 */
#include "programs/radreport/radreport_cli.h"

#include <unistd.h>

#include <functional>
#include <limits>
#include <memory>

#include "command_line/option_table.h"
#include "files/printable_name.h"
#include "files/safe_file.h"
#include "files/texts/file_texts.h"
#include "measurement/decode.h"
#include "measurement/series_index.h"
#include "programs/radreport/stats_json.h"
#include "rad_version.h"
#include "viewer/data/text/decode_text.h"
#include "viewer/data/text/series_list.h"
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
// Digits only; a number too large for any file saturates.
std::optional<uint64_t> parseIndex(const std::string& s) {
  // Refusing an empty string here is what makes parseRange reject "-7" and "3-", and parseSize
  // reject "x328".
  if (s.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<uint64_t>(c - '0');
    // The limit is tested before multiplying, since the product itself would wrap around. Once v
    // is at the maximum it stays there whatever digits follow. Saturating instead of refusing
    // means a huge series number is answered with "no such series" and not as a malformed number.
    v = v > (std::numeric_limits<uint64_t>::max() - digit) / 10 ? std::numeric_limits<uint64_t>::max() : v * 10 + digit;
  }
  return v;
}

ParseResult wrong(std::string why) { return {std::nullopt, std::move(why)}; }

// "A-B" with 1 <= A <= B.
bool parseRange(const std::string& s, uint64_t& first, uint64_t& last) {
  // "3-7" gives 3 and 7. Only the first dash splits, so "3-5-7" leaves "5-7" for the second number
  // and fails there. first and last are untouched when the text is refused.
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
  // If both are "-", a == b settles it; otherwise the one that is a real name is tested against
  // the descriptor of standard output.
  if (a == "-" || b == "-") return a == b || files::reachesDescriptor(a == "-" ? b : a, STDOUT_FILENO);
  return files::sameTarget(a, b);
}

// "WxH" within the picture limits.
bool parseSize(const std::string& s, int& width, int& height) {
  const auto x = s.find('x');
  if (x == std::string::npos) return false;
  const std::optional<uint64_t> w = parseIndex(s.substr(0, x));
  const std::optional<uint64_t> h = parseIndex(s.substr(x + 1));
  // The limits are applied to the 64-bit value, before the casts to int below; a saturated number
  // fails here instead of being cut to some small side.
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
    // Without the flush a write error could stay hidden in the buffer and the output would be
    // reported as written.
    out.flush();
    if (out) return true;
    err << files::kStandardOutputUnwritten << '\n';
    return false;
  }
  // The measurement file's identity goes along as a list of one, for the promise in the help that
  // this file is never overwritten.
  const viewer::reports::WriteResult result = files::worded(files::saveFile(path, bytes, std::span(&source, 1)));
  if (!result.ok) err << "Невозможно сохранить файл " << files::printableName(path) << ": " << result.reason << '\n';
  return result.ok;
}

// Tabs stand between fields, with none after the last, so a line splits into exactly as many
// columns as there are fields.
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
  // The note goes to the error stream and the exit code stays 0, so a script reading the list
  // simply gets no lines.
  if (index.seriesCount == 0) err << noSeriesText(file) << '\n';
  for (std::size_t k = 1; k <= index.seriesCount; ++k) printFields(out, viewer::data::makeSeriesRow(index, k));
  return kExitOk;
}

// The protocol's facts with the lab's part, or nothing and the reason said.
std::optional<viewer::reports::ProtocolFacts> protocolFacts(const measurement::SeriesIndex& index,
                                                            const measurement::DecodedSeries& series, const Options& o,
                                                            const viewer::reports::RangeStats& st,
                                                            const ProtocolStore& store, std::ostream& err) {
  // The options object itself serves as the ProtocolRequest. This call takes a protocol number for
  // good, so protocolFacts should be reached only when a protocol is really going to be made.
  const std::optional<LabPart> lab = labPart(o, index.instrumentNumber, store, err);
  if (!lab) return std::nullopt;
  viewer::reports::ProtocolFacts facts = viewer::reports::makeProtocolFacts(
      index, series, o.file, lab->settings.fields, st, std::string("radreport ") + kRadVersion);
  viewer::reports::addLabFacts(facts, lab->settings.lab, lab->settings.verification, lab->number);
  return facts;
}

// Decodes one series and makes the requested outputs in a fixed order: statistics, report, CSV,
// protocol, plot. The first failure ends the run, and outputs written before it stay in place. One
// table, one range and one set of statistics serve them all, so the outputs of a run agree with
// each other.
int runSeries(const measurement::SeriesIndex& index, const Options& o, std::ostream& out, std::ostream& err,
              const PlotRenderer& plot, const ProtocolRenderer& protocol, const ProtocolStore& store) {
  // Series count from 1. A saturated number ends here too, and the message quotes seriesText, the
  // digits as typed, rather than the saturated value. With no series in the file there is no range
  // to name, hence the separate text.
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
  // Printed before the status is looked at, so remarks on a series that did decode are shown as
  // well.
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
  // With no output requested the measurements themselves are the answer. Printing starts at row 1,
  // so row 0 of the table is left out.
  if (o.reportOut.empty() && o.csvOut.empty() && o.plotOut.empty() && !o.stats && o.protocolOut.empty()) {
    for (int r = 1; r < table.rowCount(); ++r) printFields(out, table.row(r));
    return kExitOk;
  }
  viewer::reports::MeasRange range{1, static_cast<int>(series->measCount)};
  if (o.haveRange) {
    // parseArgs cannot know the length of the series, so this part of the check waits until here
    // and still counts as a wrong call. Testing the last number is enough, as A <= B already
    // holds: in a series of 10, "3-12" is refused and "3-10" passes.
    if (o.rangeLast > series->measCount) {
      err << "radreport: диапазон " << files::printableName(o.rangeText) << " вне серии: измерения 1 … "
          << series->measCount << "\n\n"
          << usageText();
      return kExitUsage;
    }
    // The casts come after the check above, which holds both numbers to the measurement count.
    range = {static_cast<int>(o.rangeFirst), static_cast<int>(o.rangeLast)};
  }
  // Computed once for both --stats and the protocol, so the printed figures and those in the PDF
  // come from the same calculation.
  const viewer::reports::RangeStats st = viewer::reports::rangeStatistics(*series, range, o.statsSettings);
  if (o.stats) {
    if (o.json) {
      out << statsJson(st) << '\n';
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
  if (!o.csvOut.empty() &&
      !writeOutput(o.csvOut, viewer::reports::buildCsv(*series, range, o.csvStyle), index.source, out, err))
    return kExitFailure;
  if (!o.protocolOut.empty()) {
    // The facts come before the drawing because the protocol number is part of them. Without a
    // renderer protocolFacts is not called at all, and no number is taken.
    const std::optional<viewer::reports::ProtocolFacts> facts =
        protocol ? protocolFacts(index, *series, o, st, store, err) : std::nullopt;
    const std::string pdf =
        facts ? protocol(*facts, *series, table, viewer::reports::makeReportHeader(index, *series)) : std::string();
    // An empty string gathers the different failures: no renderer, missing facts, no number, or a
    // drawing that failed. Where labPart has given its own reason, that line stands before this
    // one.
    if (pdf.empty()) {
      err << "Невозможно построить протокол для " << files::printableName(o.protocolOut) << '\n';
      return kExitFailure;
    }
    if (!writeOutput(o.protocolOut, pdf, index.source, out, err)) return kExitFailure;
  }
  if (!o.plotOut.empty()) {
    // The first view of the series, as the window shows it; a range zooms to it.
    viewer::graph::ViewState view = viewer::graph::firstSeriesView(*series, o.plotWidth, o.plotHeight);
    // Without --range the first view is kept as it is, rather than zoomed to the whole series.
    if (o.haveRange) viewer::graph::applyZoom(view, *series, range.first, range.last, o.plotWidth, o.plotHeight);
    // A missing renderer and a failed drawing both come out as an empty picture, and no file is
    // written for either.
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

namespace {

// What the options gave beyond Options itself, for the checks across them.
struct Given {
  // These flags are needed because a value may equal its default: "--size 707x328" changes nothing
  // in Options, yet must still be refused without --plot.
  bool file = false, series = false, size = false, csvDialect = false, factor = false, instrument = false,
       levels = false;
  // The figures' other inputs: kind and sources of δприб and F, U(F), the annual coefficients.
  bool figures = false;
  // Held here until parseArgs has seen that all three annual inputs are present; only then do they
  // reach statsSettings. Being optional, a variation of 0 still counts as given.
  std::optional<double> seasonal, variation;
  std::optional<std::string> annualSource;
};

// radreport's options; `o` and `g` get what they say.
void describe(command_line::OptionTable& t, Options& o, Given& g) {
  using command_line::Refusal;
  // The callbacks hold o and g by reference and run only during parse, so both objects must
  // outlive the table's use. Each callback returns an empty Refusal to accept the value, or the
  // text of the error.
  t.value("--series", "K", "серия K (номер п/п в списке)", [&](const std::string& v) {
    const std::optional<uint64_t> k = parseIndex(v);
    if (!k) return Refusal("номер серии не число: " + files::printableName(v));
    o.series = *k;
    // Kept as typed for the messages, since the parsed number may be saturated or have lost
    // leading zeros.
    o.seriesText = v;
    g.series = true;
    return Refusal();
  });
  const struct {
    const char* name;
    const char* valueName;
    const char* text;
    // A pointer to the Options member lets one loop register all four outputs.
    std::string Options::*target;
  } outputs[] = {
      {"--report", "ВЫХОД", "текстовый отчёт (CP866, CR LF), как «Сохранить таблицу»", &Options::reportOut},
      {"--csv", "ВЫХОД", "таблица CSV (UTF-8) для электронных таблиц", &Options::csvOut},
      {"--plot", "РИСУНОК",
       "график, как в окне: PNG, SVG или PDF по расширению\n(.png, .svg, .pdf); размер по умолчанию 707x328",
       &Options::plotOut},
      {"--protocol", "ВЫХОД.pdf", "протокол измерений (PDF, A4): статистика, заключение,\nграфик и таблица диапазона",
       &Options::protocolOut},
  };
  for (const auto& out : outputs) {
    const std::string name = out.name;
    // name and target are captured by value: the callback runs after this function has returned,
    // when the loop's variables no longer exist.
    t.value(name, out.valueName, out.text, [&o, name, target = out.target](const std::string& v) {
      if (v.empty()) return Refusal("после " + name + " нужно имя файла");
      o.*target = v;
      if (name == "--plot") {
        // The format is settled during parsing, so an unknown extension is refused before the
        // measurement file is opened.
        const std::optional<viewer::graph::PictureFormat> format = viewer::graph::pictureFormatForPath(v);
        if (!format)
          return Refusal("формат рисунка задаётся расширением .png, .svg или .pdf: " + files::printableName(v));
        o.plotFormat = *format;
      }
      return Refusal();
    });
  }
  t.value(
      "--csv-dialect", "ДИАЛЕКТ",
      "диалект --csv: plain (запятая, точка, UTF-8; по умолчанию) или\nexcel-ru (точка с запятой, "
      "десятичная запятая, UTF-8 с BOM)",
      [&](const std::string& v) {
        const std::optional<output::CsvStyle> style = output::parseCsvStyle(v);
        if (!style)
          return Refusal("неверный диалект CSV " + files::printableName(v) + " (нужно " + output::kCsvStyleNames + ")");
        o.csvStyle = *style;
        g.csvDialect = true;
        return Refusal();
      });
  t.value("--size", "ШxВ", "размер рисунка --plot", [&](const std::string& v) {
    // parseSize stores the sides only if both are valid, so a refused size leaves the defaults
    // alone.
    if (!parseSize(v, o.plotWidth, o.plotHeight))
      return Refusal("неверный размер " + files::printableName(v) + " (нужно ШxВ, от " + std::to_string(kMinPlotSide) +
                     " до " + std::to_string(kMaxPlotSide) + ")");
    g.size = true;
    return Refusal();
  });
  t.value("--range", "A-B", "измерения с A по B (по умолчанию вся серия)", [&](const std::string& v) {
    if (!parseRange(v, o.rangeFirst, o.rangeLast))
      return Refusal("неверный диапазон " + files::printableName(v) + " (нужно A-B, 1 <= A <= B)");
    // runSeries quotes this text if the range turns out to go past the end of the series.
    o.rangeText = v;
    o.haveRange = true;
    return Refusal();
  });
  t.flag("--stats", "статистика диапазона: среднее, неопределённость U,\nЭРОА и заключение для каждого уровня", [&] {
    o.stats = true;
    return Refusal();
  });
  t.flag("--json", "--stats одним объектом JSON", [&] {
    o.json = true;
    return Refusal();
  });
  t.value(
      "--level", "[НАЗНАЧЕНИЕ:]ВИД:ЗНАЧЕНИЕ",
      "уровень в Бк/м³; НАЗНАЧЕНИЕ норматив (norm, по умолчанию) —\nдля среднегодовой или КУ (control) — "
      "контрольный уровень\nлаборатории; ВИД ЭРОА (eroa) или ОА (oa); заданные уровни\nзаменяют "
      "норматив:ЭРОА:100 и норматив:ЭРОА:200",
      [&](const std::string& v) {
        const std::optional<viewer::reports::ReferenceLevel> level = viewer::reports::parseReferenceLevel(v);
        if (!level)
          return Refusal("неверный уровень " + files::printableName(v) +
                         " (нужно ЭРОА:100, норматив:ЭРОА:100 или КУ:ОА:300)");
        // The first --level drops the default levels and later ones add to it: a single "--level
        // oa:300" leaves one level, not three. Clearing comes before the count below, so the
        // defaults do not use up the limit.
        if (!g.levels) o.statsSettings.levels.clear();
        if (o.statsSettings.levels.size() >= viewer::reports::kMaxReferenceLevels)
          return Refusal("не больше " + std::to_string(viewer::reports::kMaxReferenceLevels) + " уровней --level");
        o.statsSettings.levels.push_back(*level);
        g.levels = true;
        return Refusal();
      },
      true);
  // A number of the figures: a decimal with a point, held to its limits ("(0 < F <= 1)"
  // names them), then taken.
  const auto number = [&](const char* name, const char* valueName, const char* text, bool (*valid)(double),
                          const char* what, const char* limits, std::function<void(double)> take) {
    // Captured by copy, including take, because number's parameters are gone by the time the
    // option is parsed. The references inside take lead to o and g, which are still alive then.
    t.value(name, valueName, text, [=](const std::string& v) {
      const std::optional<double> n = viewer::reports::parseDecimal(v);
      // The range is checked before take runs, so a refused number never reaches the settings.
      if (!n || !valid(*n)) return Refusal(std::string(what) + " " + files::printableName(v) + " " + limits);
      take(*n);
      return Refusal();
    });
  };
  number("--factor", "F", "коэффициент равновесия: ЭРОА = F × ОА, 0 < F <= 1,\nпо умолчанию 0.5",
         viewer::reports::validEroaFactor, "неверный множитель", "(0 < F <= 1)", [&](double f) {
           o.statsSettings.eroaFactor = f;
           g.factor = true;
         });
  number("--instrument-uncertainty", "P",
         "приборная неопределённость δприб в процентах, больше 0, до 100;\nпо "
         "умолчанию 15",
         viewer::reports::validInstrumentPercent, "неверная приборная неопределённость", "(больше 0, до 100 %)",
         [&](double p) {
           // The option is in percent, the settings hold a fraction: 15 becomes 0.15.
           o.statsSettings.instrumentUncertainty = p / 100;
           g.instrument = true;
         });
  t.value("--instrument-kind", "ВИД",
          "что такое δприб: expanded (расширенная, P = 0,95; по умолчанию)\nили limit (предел допускаемой "
          "погрешности, входит как δ/√3)",
          [&](const std::string& v) {
            const std::optional<viewer::reports::InstrumentErrorKind> k = viewer::reports::parseInstrumentKind(v);
            if (!k) return Refusal("неверный вид δприб " + files::printableName(v) + " (нужно expanded или limit)");
            o.statsSettings.instrumentKind = *k;
            g.figures = true;
            return Refusal();
          });
  // A source is a text for the page, held to what the protocol's fields may hold.
  const auto source = [&](const char* name, const char* text, std::string viewer::reports::StatsSettings::*target) {
    t.value(name, "ТЕКСТ", text, [&o, &g, target](const std::string& v) {
      // An empty text is accepted here, unlike the annual source, which parseArgs refuses when
      // empty.
      o.statsSettings.*target = viewer::reports::protocolFieldValue(v);
      g.figures = true;
      return Refusal();
    });
  };
  source("--instrument-source", "источник δприб (свидетельство о поверке, описание типа)",
         &viewer::reports::StatsSettings::instrumentSource);
  number("--factor-uncertainty", "U", "расширенная неопределённость F (k = 2), 0 < U <= 1;\nбез неё F точен",
         viewer::reports::validFactorUncertainty, "неверная неопределённость F", "(0 < U <= 1)", [&](double u) {
           o.statsSettings.eroaFactorUncertainty = u;
           g.figures = true;
         });
  source("--factor-source", "источник F (методика)", &viewer::reports::StatsSettings::eroaFactorSource);
  number("--seasonal", "K", "сезонный коэффициент: среднегодовая = K × значение за период,\n0 < K <= 100",
         viewer::reports::validSeasonal, "неверный сезонный коэффициент", "(0 < K <= 100)",
         [&](double k) { g.seasonal = k; });
  number("--variation", "V", "коэффициент вариации среднегодовой оценки в процентах, 0 … 100",
         viewer::reports::validVariationPercent, "неверный коэффициент вариации", "(0 … 100 %)",
         [&](double p) { g.variation = p / 100; });
  t.value("--annual-source", "ТЕКСТ", "источник --seasonal и --variation (методика лаборатории)",
          [&](const std::string& v) {
            g.annualSource = viewer::reports::protocolFieldValue(v);
            return Refusal();
          });
  addProtocolOptions(t, o);
  t.words("ФАЙЛ", "файл измерений (*.rad)", [&](const std::string& w) {
    // The flag, not o.file, tells whether a file was named, so a second word is refused even after
    // an empty first one.
    if (g.file) return Refusal("лишний аргумент " + files::printableName(w));
    o.file = w;
    g.file = true;
    return Refusal();
  });
  t.footer(
      "Без --series: список серий (№ п/п, № серии, начало, конец, активность); с --series\n"
      "без вывода: измерения серии (№ изм., время начала, время оконч., активность,\n"
      "экспозиция). Поля разделены табуляцией, текст в UTF-8; сообщения в стандартный\n"
      "поток ошибок. --report, --csv и --plot можно указать вместе, но не с одним и тем\n"
      "же файлом; ВЫХОД \"-\" — стандартный вывод. Файл измерений никогда не\n"
      "перезаписывается.\n"
      "CSV: number,start,end,exposure_s,activity_bq_m3,error_bq_m3, строки через CR LF;\n"
      "время в ISO 8601 с годом серии по часам прибора (без смещения от UTC), пустое\n"
      "поле там, где отметка времени повреждена; excel-ru — через «;».\n"
      "--stats: U = 2 × ОА × √(uприб² + 1/N) (k = 2, P ≈ 0,95), N — отсчёты, 128 на\n"
      "измерение; ЭРОА = F × ОА. Соответствует, если значение + U <= L; не соответствует,\n"
      "если значение − U > L; иначе не определено. Норматив — только по среднегодовой\n"
      "оценке (--seasonal, --variation, --annual-source).\n"
      "Код выхода: 0 успех, 1 ошибка файла, серии или записи, 2 неверный вызов.\n");
}

// usageText and parseArgs both build on this table and describe, so the help lists the very
// options that the parser accepts.
command_line::OptionTable table() {
  return command_line::OptionTable(
      "radreport ФАЙЛ [--series K [--range A-B] [--report ВЫХОД]\n"
      "                 [--csv ВЫХОД [--csv-dialect ДИАЛЕКТ]] [--plot РИСУНОК [--size ШxВ]]\n"
      "                 [--protocol ВЫХОД.pdf [--field ИМЯ=ЗНАЧЕНИЕ]... [--settings ФАЙЛ]]\n"
      "                 [--stats [--json]] [--level [НАЗНАЧЕНИЕ:]ВИД:ЗНАЧЕНИЕ]... [--factor F]\n"
      "                 [--instrument-uncertainty P] [--instrument-kind ВИД] [--instrument-source ТЕКСТ]\n"
      "                 [--factor-uncertainty U] [--factor-source ТЕКСТ]\n"
      "                 [--seasonal K --variation V --annual-source ТЕКСТ]]\n"
      "       radreport --help | --version",
      "Список серий, измерения, отчёт, CSV, график, статистика и протокол измерений\n"
      "из файла измерений ОРИС-01 (*.rad), как в окне «Визуализация данных».");
}

}  // namespace

const char* usageText() {
  // Built on the first call and kept for the life of the program, which is what keeps the returned
  // pointer valid. o and g only give the callbacks something to refer to; no argument is parsed
  // here.
  static const std::string text = [] {
    Options o;
    Given g;
    command_line::OptionTable t = table();
    describe(t, o, g);
    return t.help();
  }();
  return text.c_str();
}

// Works in two stages: the table checks each option alone and fills o and g, then the tests below
// look at combinations. The first broken rule gives the error. The file's contents are not read,
// so limits that depend on them are left to runSeries.
ParseResult parseArgs(const std::vector<std::string>& args) {
  Options o;
  Given g;
  command_line::OptionTable t = table();
  describe(t, o, g);
  const command_line::Parsed parsed = t.parse(args);
  switch (parsed.action) {
    case command_line::Parsed::Action::Help:
    case command_line::Parsed::Action::Version: {
      // A fresh Options, so that options read before --help or --version have no influence.
      Options asked;
      asked.mode = parsed.action == command_line::Parsed::Action::Help ? Mode::Help : Mode::Version;
      return {asked, {}};
    }
    case command_line::Parsed::Action::WrongUsage: return wrong(parsed.error);
    case command_line::Parsed::Action::Run: break;
  }
  if (!g.file) return wrong("не указан файл");
  const bool protocol = !o.protocolOut.empty();
  // --stats counts as an output although it names no file: it needs a series and can take a range
  // like the others.
  const bool writes = !o.reportOut.empty() || !o.csvOut.empty() || !o.plotOut.empty() || o.stats || protocol;
  if (writes && !g.series) return wrong("--report, --csv, --plot, --stats и --protocol требуют --series K");
  if (o.haveRange && !writes)
    return wrong("--range действует только с --report, --csv, --plot, --stats или --protocol");
  if (o.json && !o.stats) return wrong("--json действует только с --stats");
  const bool annualGiven = g.seasonal || g.variation || g.annualSource;
  // Options that only change the figures are refused when no output shows them, so a level or
  // factor cannot be ignored silently.
  if ((g.levels || g.factor || g.instrument || g.figures || annualGiven) && !o.stats && !protocol)
    return wrong(
        "--level, --factor, --instrument-… , --factor-… и среднегодовые коэффициенты действуют только с "
        "--stats или --protocol");
  if (annualGiven) {
    // The tests ask whether each was given, not whether it is nonzero: "--variation 0" passes. An
    // empty source is refused even when the option itself is there.
    if (!g.seasonal || !g.variation || !g.annualSource || g.annualSource->empty())
      return wrong("--seasonal, --variation и --annual-source задаются вместе, источник не пустой");
    o.statsSettings.annual = viewer::reports::AnnualCoefficients{*g.seasonal, *g.variation, *g.annualSource};
  }
  if (o.anyField() && !protocol) return wrong("--field действует только с --protocol");
  if (o.settingsGiven && !protocol) return wrong("--settings действует только с --protocol");
  // Comparing with "-" through sameOutput also catches outputs that reach standard output under
  // another name, such as /dev/stdout.
  if (o.stats)
    for (const std::string* other : {&o.reportOut, &o.csvOut, &o.plotOut, &o.protocolOut})
      if (!other->empty() && sameOutput("-", *other))
        return wrong("--stats пишет в стандартный вывод: другой вывод туда же не поместится");
  if (g.size && o.plotOut.empty()) return wrong("--size действует только с --plot");
  if (g.csvDialect && o.csvOut.empty()) return wrong("--csv-dialect действует только с --csv");
  // One file cannot hold two outputs: the second would replace the first.
  const std::string* outputs[] = {&o.reportOut, &o.csvOut, &o.plotOut, &o.protocolOut};
  // Four outputs make six pairs, each compared once. Empty names are skipped, otherwise two
  // outputs that were not requested would count as the same file.
  for (std::size_t i = 0; i < std::size(outputs); ++i)
    for (std::size_t j = i + 1; j < std::size(outputs); ++j)
      if (!outputs[i]->empty() && !outputs[j]->empty() && sameOutput(*outputs[i], *outputs[j]))
        return wrong("два вывода в один файл " + files::printableName(*outputs[i]));
  // Without --series only the list is left, since the checks above have already refused outputs
  // that need a series.
  o.mode = g.series ? Mode::Series : Mode::List;
  return {o, {}};
}

int run(const Options& o, std::ostream& out, std::ostream& err, const PlotRenderer& plot,
        const ProtocolRenderer& protocol, const ProtocolStore& store) {
  if (o.mode == Mode::Help) {
    out << usageText();
  } else if (o.mode == Mode::Version) {
    out << "radreport " << kRadVersion << '\n';
  } else {
    auto index = std::make_unique<measurement::SeriesIndex>();
    measurement::readSeriesIndex(o.file, *index);
    // The failure is kept in the index, not thrown, so it must be looked at before seriesCount or
    // any series is used.
    if (!index->opened) {
      err << viewer::data::cannotOpenMessage(o.file, index->failure) << '\n';
      return kExitFailure;
    }
    const int code = o.mode == Mode::List ? listSeries(*index, o.file, out, err)
                                          : runSeries(*index, o, out, err, plot, protocol, store);
    // The reason has already been printed; returning at once keeps the check below from adding a
    // second message about the same output.
    if (code != kExitOk) return code;
  }
  // Help, version, lists and figures are written without checking, so their write errors show up
  // only after this flush. A full disk or a reader that left then gives exit code 1 even though
  // the work itself succeeded.
  out.flush();
  if (!out) {
    err << files::kStandardOutputUnwritten << '\n';
    return kExitFailure;
  }
  return kExitOk;
}

int runRadreport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const PlotRenderer& plot,
                 const ProtocolRenderer& protocol, const ProtocolStore& store) {
  const ParseResult parsed = parseArgs(args);
  // parseArgs returns either options or an error; help and version count as options, so only wrong
  // calls end here, with the usage text on the error stream.
  if (!parsed.options) {
    err << "radreport: " << parsed.error << "\n\n" << usageText();
    return kExitUsage;
  }
  return run(*parsed.options, out, err, plot, protocol, store);
}

}  // namespace rad::programs::radreport
