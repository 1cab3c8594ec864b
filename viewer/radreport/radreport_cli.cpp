#include "radreport_cli.h"

#include <limits>
#include <memory>

#include "decode.h"
#include "series_index.h"
#include "series_list.h"

namespace rad::report {

namespace {
constexpr const char* kUsage =
    "Использование:\n"
    "  radreport ФАЙЛ               список серий файла измерений (*.rad)\n"
    "  radreport ФАЙЛ --series K    измерения серии K (номер п/п в списке)\n"
    "  radreport --help             эта справка\n"
    "\n"
    "Список: № п/п, № серии, начало, конец, активность.\n"
    "Серия: № изм., время начала, время оконч., активность, экспозиция.\n"
    "Поля разделены табуляцией, текст в UTF-8; сообщения в стандартный поток ошибок.\n"
    "Код выхода: 0 успех, 1 ошибка файла или серии, 2 неверный вызов.\n";

// Digits only; a number too large for any file saturates.
std::optional<uint64_t> ParseIndex(const std::string& s) {
  if (s.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<uint64_t>(c - '0');
    v = v > (std::numeric_limits<uint64_t>::max() - digit) / 10 ? std::numeric_limits<uint64_t>::max()
                                                               : v * 10 + digit;
  }
  return v;
}

ParseResult Wrong(std::string why) { return {std::nullopt, std::move(why)}; }

void PrintFields(std::ostream& out, const auto& fields) {
  bool first = true;
  for (const std::string& f : fields) {
    if (!first) out << '\t';
    out << f;
    first = false;
  }
  out << '\n';
}

int ListSeries(const SeriesIndex& index, std::ostream& out) {
  for (std::size_t k = 1; k <= index.SeriesCount; ++k) PrintFields(out, MakeSeriesRow(index, k));
  return kExitOk;
}

int PrintSeries(const SeriesIndex& index, const Options& o, std::ostream& out, std::ostream& err) {
  if (o.series < 1 || o.series > index.SeriesCount) {
    if (index.SeriesCount == 0)
      err << "В файле " << o.file << " нет серий\n";
    else
      err << "Нет серии " << o.seriesText << ": в файле серии 1 … " << index.SeriesCount << '\n';
    return kExitFailure;
  }
  auto series = std::make_unique<DecodedSeries>();
  const DecodeOutcome outcome = DecodeSeries(index, static_cast<std::size_t>(o.series), o.file, *series);
  for (const std::string& m : outcome.messages) err << m << '\n';
  switch (outcome.status) {
    case DecodeStatus::Ok: break;
    case DecodeStatus::NoMeasurements: err << kNoMeasurementsText << '\n'; return kExitFailure;
    case DecodeStatus::FirstRecordBadDate: err << kBadDateText << '\n'; return kExitFailure;
    case DecodeStatus::FirstRecordBadTime: err << kBadTimeText << '\n'; return kExitFailure;
    case DecodeStatus::NoSuchSeries: err << "Нет серии " << o.seriesText << '\n'; return kExitFailure;
  }
  MeasurementTable table;
  table.Fill(*series);
  for (int r = 1; r < table.rowCount(); ++r) PrintFields(out, table.row(r));
  return kExitOk;
}
}  // namespace

const char* UsageText() { return kUsage; }


ParseResult ParseArgs(const std::vector<std::string>& args) {
  // --help wins wherever it stands among the options.
  for (const std::string& a : args) {
    if (a == "--") break;
    if (a == "--help") return {Options{Mode::Help, {}, 0, {}}, {}};
  }

  Options o;
  bool haveFile = false;
  bool haveSeries = false;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!optionsEnded && a == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && a == "--series") {
      if (haveSeries) return Wrong("параметр --series указан дважды");
      if (i + 1 >= args.size()) return Wrong("после --series нужен номер серии");
      const std::optional<uint64_t> k = ParseIndex(args[++i]);
      if (!k) return Wrong("номер серии не число: " + args[i]);
      o.series = *k;
      o.seriesText = args[i];
      haveSeries = true;
    } else if (!optionsEnded && a.size() > 1 && a[0] == '-') {
      return Wrong("неизвестный параметр " + a);
    } else {
      if (haveFile) return Wrong("лишний аргумент " + a);
      o.file = a;
      haveFile = true;
    }
  }
  if (!haveFile) return Wrong("не указан файл");
  o.mode = haveSeries ? Mode::Series : Mode::List;
  return {o, {}};
}

int Run(const Options& o, std::ostream& out, std::ostream& err) {
  if (o.mode == Mode::Help) {
    out << kUsage;
  } else {
    auto index = std::make_unique<SeriesIndex>();
    ReadSeriesIndex(o.file, *index);
    if (!index->opened) {
      err << CannotOpenMessage(o.file) << '\n';
      return kExitFailure;
    }
    const int code = o.mode == Mode::List ? ListSeries(*index, out) : PrintSeries(*index, o, out, err);
    if (code != kExitOk) return code;
  }
  out.flush();
  if (!out) {
    err << "Ошибка записи в стандартный вывод\n";
    return kExitFailure;
  }
  return kExitOk;
}

int Main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const ParseResult parsed = ParseArgs(args);
  if (!parsed.options) {
    err << "radreport: " << parsed.error << "\n\n" << kUsage;
    return kExitUsage;
  }
  return Run(*parsed.options, out, err);
}

}  // namespace rad::report
