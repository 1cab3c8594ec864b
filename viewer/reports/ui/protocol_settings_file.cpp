#include "viewer/reports/ui/protocol_settings_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "files/ini_file.h"
#include "files/read_file.h"
#include "files/texts/file_texts.h"
#include "viewer/reports/text/stats_text.h"

namespace rad::viewer::reports {

namespace {

constexpr const char* kProtocolGroup = "protocol";
constexpr const char* kVerdictGroup = "verdict";
constexpr const char* kFieldKeys[kProtocolFieldCount] = {"organization", "object", "room", "operator", "note"};
constexpr const char* kLevelsKey = "levels";
constexpr const char* kFactorKey = "eroa_factor";
constexpr const char* kInstrumentKey = "instrument_uncertainty_percent";
// What the figures rest on: kind and sources of δприб and F, U(F), the annual coefficients.
constexpr const char* kInstrumentKindKey = "instrument_uncertainty_kind";
constexpr const char* kInstrumentSourceKey = "instrument_uncertainty_source";
constexpr const char* kFactorUncertaintyKey = "eroa_factor_uncertainty";
constexpr const char* kFactorSourceKey = "eroa_factor_source";
constexpr const char* kSeasonalKey = "seasonal_coefficient";
constexpr const char* kVariationKey = "variation_coefficient_percent";
constexpr const char* kAnnualSourceKey = "annual_source";

std::string native(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The file as read, or why it cannot be read as settings; a missing file is empty.
struct RawSettings {
  files::IniText ini;
  std::string fault;
};

RawSettings readRaw(const QString& path) {
  RawSettings r;
  const files::FileBytes file = files::readFile(native(path), std::size_t(kViewerSettingsLimit));
  if (file.failure) {
    if (file.failure->kind != files::FileFault::Kind::Missing) r.fault = files::faultReason(*file.failure);
    return r;
  }
  r.ini = files::parseIni(file.bytes);
  if (r.ini.fault) r.fault = files::iniFaultReason(*r.ini.fault);
  return r;
}

// A value only as a plain text: a list or a typed value (@Variant…) is no value here.
std::optional<std::string> text(const files::IniText& ini, const char* group, const char* key) {
  const files::IniText::Entry* e = ini.find(group, key);
  if (!e) return std::nullopt;
  files::IniValue v = files::readIniValue(e->value);
  if (v.kind != files::IniValue::Kind::Text) return std::nullopt;
  return std::move(v.items[0]);
}

// The levels are a list, "levels=ЭРОА:100, ЭРОА:200" (a ";" would start a comment),
// read as the text the dialog and radreport's parser take.
std::optional<std::string> levelsText(const files::IniText& ini) {
  const files::IniText::Entry* e = ini.find(kVerdictGroup, kLevelsKey);
  if (!e) return std::nullopt;
  const files::IniValue v = files::readIniValue(e->value);
  if (v.kind == files::IniValue::Kind::Text) return v.items[0];
  if (v.kind != files::IniValue::Kind::List) return std::nullopt;
  std::string joined;
  for (const std::string& item : v.items) {
    if (item.empty()) return std::nullopt;  // "a, , b": the parser would skip nothing
    joined += (joined.empty() ? "" : ";") + item;
  }
  return joined;
}

std::optional<double> number(const files::IniText& ini, const char* key, bool (*valid)(double)) {
  const auto v = text(ini, kVerdictGroup, key);
  const std::optional<double> n = v ? parseDecimal(*v) : std::nullopt;
  return n && valid(*n) ? n : std::nullopt;
}

void readFigureSources(const files::IniText& ini, StatsSettings& stats) {
  if (const auto v = text(ini, kVerdictGroup, kInstrumentKindKey))
    if (const auto k = parseInstrumentKind(*v)) stats.instrumentKind = *k;
  if (const auto v = text(ini, kVerdictGroup, kInstrumentSourceKey)) stats.instrumentSource = protocolFieldValue(*v);
  stats.eroaFactorUncertainty = number(ini, kFactorUncertaintyKey, validFactorUncertainty);
  if (const auto v = text(ini, kVerdictGroup, kFactorSourceKey)) stats.eroaFactorSource = protocolFieldValue(*v);
  // The coefficients count only together and with their source, as they are entered.
  const auto seasonal = number(ini, kSeasonalKey, validSeasonal);
  const auto variation = number(ini, kVariationKey, validVariationPercent);
  const auto source = text(ini, kVerdictGroup, kAnnualSourceKey);
  if (seasonal && variation && source && !source->empty())
    stats.annual = AnnualCoefficients{*seasonal, *variation / 100, protocolFieldValue(*source)};
}

}  // namespace

QString viewerSettingsPath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/radplot/radplot.ini");
}

ProtocolSettings loadProtocolSettings(const QString& path) {
  ProtocolSettings read;
  const RawSettings raw = readRaw(path);
  if (!raw.fault.empty()) return read;
  for (std::size_t i = 0; i < kProtocolFieldCount; ++i)
    if (const auto v = text(raw.ini, kProtocolGroup, kFieldKeys[i])) read.fields[i] = protocolFieldValue(*v);
  if (const auto v = levelsText(raw.ini))
    if (const auto levels = parseReferenceLevels(*v)) read.stats.levels = *levels;
  if (const auto v = text(raw.ini, kVerdictGroup, kFactorKey))
    if (const auto f = parseDecimal(*v); f && validEroaFactor(*f)) read.stats.eroaFactor = *f;
  if (const auto v = text(raw.ini, kVerdictGroup, kInstrumentKey))
    if (const auto p = parseDecimal(*v); p && validInstrumentPercent(*p)) read.stats.instrumentUncertainty = *p / 100;
  readFigureSources(raw.ini, read.stats);
  return read;
}

files::Outcome saveProtocolSettings(const QString& path, const ProtocolSettings& settings) {
  // A file that cannot be read as settings may be someone's: it is never replaced.
  const RawSettings raw = readRaw(path);
  if (!raw.fault.empty()) return {false, raw.fault};
  std::vector<files::IniChange> changes;
  bool writable = true;
  auto set = [&](const char* group, const char* key, std::optional<std::string> value) {
    writable = writable && value;
    changes.push_back({group, key, value.value_or("")});
  };
  // A field is kept as a load gives it back: one line, no control characters.
  for (std::size_t i = 0; i < kProtocolFieldCount; ++i)
    set(kProtocolGroup, kFieldKeys[i], files::iniValueText(protocolFieldValue(settings.fields[i])));
  std::vector<std::string> levels;
  for (const ReferenceLevel& l : settings.stats.levels) levels.push_back(referenceLevelText(l));
  set(kVerdictGroup, kLevelsKey, files::iniListText(levels));
  set(kVerdictGroup, kFactorKey, files::iniValueText(decimalText(settings.stats.eroaFactor)));
  set(kVerdictGroup, kInstrumentKey, files::iniValueText(decimalText(percentOf(settings.stats.instrumentUncertainty))));
  const StatsSettings& st = settings.stats;
  const auto optionalNumber = [](std::optional<double> v) { return v ? decimalText(*v) : std::string(); };
  set(kVerdictGroup, kInstrumentKindKey, files::iniValueText(instrumentKindName(st.instrumentKind)));
  set(kVerdictGroup, kInstrumentSourceKey, files::iniValueText(protocolFieldValue(st.instrumentSource)));
  set(kVerdictGroup, kFactorUncertaintyKey, files::iniValueText(optionalNumber(st.eroaFactorUncertainty)));
  set(kVerdictGroup, kFactorSourceKey, files::iniValueText(protocolFieldValue(st.eroaFactorSource)));
  set(kVerdictGroup, kSeasonalKey,
      files::iniValueText(optionalNumber(st.annual ? std::optional(st.annual->seasonal) : std::nullopt)));
  set(kVerdictGroup, kVariationKey,
      files::iniValueText(optionalNumber(st.annual ? std::optional(percentOf(st.annual->variation)) : std::nullopt)));
  set(kVerdictGroup, kAnnualSourceKey, files::iniValueText(st.annual ? protocolFieldValue(st.annual->source) : ""));
  if (!writable) return {false, "значение не записывается в файл настроек"};
  QDir().mkpath(QFileInfo(path).absolutePath());
  return files::worded(files::saveFile(native(path), files::withIniEntries(raw.ini, changes)));
}

}  // namespace rad::viewer::reports
