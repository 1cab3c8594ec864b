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
  if (!writable) return {false, "значение не записывается в файл настроек"};
  QDir().mkpath(QFileInfo(path).absolutePath());
  return files::worded(files::saveFile(native(path), files::withIniEntries(raw.ini, changes)));
}

}  // namespace rad::viewer::reports
