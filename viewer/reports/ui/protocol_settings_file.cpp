#include "viewer/reports/ui/protocol_settings_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "files/ini_file.h"
#include "files/lock_file.h"
#include "files/read_file.h"
#include "files/safe_file.h"
#include "files/texts/file_texts.h"
#include "measurement/time_record.h"
#include "viewer/reports/text/stats_text.h"

namespace rad::viewer::reports {

namespace {

constexpr const char* kProtocolGroup = "protocol";
constexpr const char* kVerdictGroup = "verdict";
constexpr const char* kLabGroup = "laboratory";
constexpr const char* kVerificationGroup = "verification";
constexpr const char* kApprovalKey = "approval";
constexpr const char* kMissingKey = "missing_fields";
constexpr const char* kPrefixKey = "number_prefix";
constexpr const char* kNextNumberKey = "next_number";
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

// Plain decimal digits, no sign, no blanks: an instrument's number or the counter.
std::optional<uint64_t> counterValue(std::string_view s) {
  if (s.empty() || s.size() > 18 || s.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) v = v * 10 + static_cast<uint64_t>(c - '0');
  return v;
}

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

// A value as a plain text. A comma written by hand without quotes makes the dialect's
// list, which a person meant as one text: it is read back with its commas. A typed
// value (@Variant…) is no value here.
std::optional<std::string> text(const files::IniText& ini, const char* group, const char* key) {
  const files::IniText::Entry* e = ini.find(group, key);
  if (!e) return std::nullopt;
  files::IniValue v = files::readIniValue(e->value);
  if (v.kind == files::IniValue::Kind::Text) return std::move(v.items[0]);
  if (v.kind != files::IniValue::Kind::List) return std::nullopt;
  std::string joined;
  for (const std::string& item : v.items) joined += (joined.empty() ? "" : ", ") + item;
  return joined;
}

// "С-АБ/1234, 2027-03-11" as the dialog writes it (a list) or quoted by hand (one text):
// the certificate and the date after its last comma.
std::optional<std::pair<std::string, CalendarDate>> verificationRecord(const files::IniValue& v) {
  std::string certificate, date;
  if (v.kind == files::IniValue::Kind::List && v.items.size() == 2) {
    certificate = v.items[0];
    date = v.items[1];
  } else if (v.kind == files::IniValue::Kind::Text) {
    const std::size_t comma = v.items[0].rfind(',');
    if (comma == std::string::npos) return std::nullopt;
    certificate = v.items[0].substr(0, comma);
    date = v.items[0].substr(comma + 1);
    date.erase(0, date.find_first_not_of(' '));
  } else {
    return std::nullopt;
  }
  const auto until = parseIsoDate(date);
  if (!until) return std::nullopt;
  return std::pair{certificate, *until};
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

// The lab's fields, choices and verification records. The protocol's own fields are
// not kept: each protocol asks for them.
void loadLab(const files::IniText& ini, ProtocolSettings& read) {
  for (std::size_t i = 0; i < kProtocolFieldCount; ++i)
    if (protocolFieldTable()[i].scope == FieldScope::Laboratory)
      if (const auto v = text(ini, kLabGroup, protocolFieldTable()[i].key)) read.fields[i] = protocolFieldValue(*v);
  // The lab's name was a protocol field once.
  if (!ini.find(kLabGroup, protocolFieldTable()[kLabName].key))
    if (const auto v = text(ini, kProtocolGroup, "organization")) read.fields[kLabName] = protocolFieldValue(*v);
  if (const auto v = text(ini, kLabGroup, kApprovalKey); v && (*v == "true" || *v == "false"))
    read.lab.approval = *v == "true";
  if (const auto v = text(ini, kLabGroup, kMissingKey); v && (*v == "refuse" || *v == "mark"))
    read.lab.missing = *v == "mark" ? MissingFields::Mark : MissingFields::Refuse;
  if (const auto v = text(ini, kLabGroup, kPrefixKey)) read.lab.numberPrefix = protocolFieldValue(*v);
  // "400=С-АБ/12-03-2026/1234, 2027-03-11": the certificate and the last day it covers.
  for (const files::IniText::Entry& e : ini.entries) {
    if (e.group != kVerificationGroup) continue;
    const std::optional<uint64_t> number = counterValue(e.key);
    if (!number || *number > 0xFFFF) continue;
    const auto record = verificationRecord(files::readIniValue(e.value));
    const std::string certificate = record ? protocolFieldValue(record->first) : std::string();
    if (certificate.find_first_not_of(' ') == std::string::npos)
      read.verification.erase(static_cast<uint16_t>(*number));  // of a key given twice the last counts
    else
      read.verification.set(static_cast<uint16_t>(*number), {certificate, record->second});
  }
}

template <typename Set>
void labChanges(const files::IniText& ini, const ProtocolSettings& settings, Set& set) {
  // A field is kept as a load gives it back: one line, no control characters.
  for (std::size_t i = 0; i < kProtocolFieldCount; ++i)
    if (protocolFieldTable()[i].scope == FieldScope::Laboratory)
      set(kLabGroup, protocolFieldTable()[i].key, files::iniValueText(protocolFieldValue(settings.fields[i])));
  set(kLabGroup, kApprovalKey, std::optional<std::string>(settings.lab.approval ? "true" : "false"));
  set(kLabGroup, kMissingKey,
      std::optional<std::string>(settings.lab.missing == MissingFields::Mark ? "mark" : "refuse"));
  set(kLabGroup, kPrefixKey, files::iniValueText(protocolFieldValue(settings.lab.numberPrefix)));
  for (const auto& [number, record] : settings.verification.records()) {
    const std::string items[] = {protocolFieldValue(record.certificate), isoDateText(record.validUntil)};
    set(kVerificationGroup, measurement::decimal(number).c_str(), files::iniListText(items));
  }
  // A record taken away is emptied where the file holds it.
  for (const files::IniText::Entry& e : ini.entries)
    if (e.group == kVerificationGroup)
      if (const auto n = counterValue(e.key); n && *n <= 0xFFFF && !settings.verification.find(uint16_t(*n)))
        set(kVerificationGroup, e.key.c_str(), std::optional<std::string>(""));
}

// The lock every read, change and write of the file holds, beside the file the settings
// really are (whatever link leads there): a save of the dialog's settings and a number
// taken by another program at the same moment would otherwise each write the file as
// they read it, and one of them could set the counter back.
struct SettingsLock {
  std::optional<files::ExclusiveLock> lock;
  std::string why;  // when it could not be taken
};

SettingsLock lockSettings(const QString& path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  const files::Destination where = files::destinationOf(native(path));
  if (where.error != 0 || where.ownFd >= 0)
    return {std::nullopt, where.error != 0 ? files::systemReason(where.error) : files::kReasonOtherKind};
  int error = 0;
  std::optional<files::ExclusiveLock> lock = files::ExclusiveLock::take(where.path + ".lock", error);
  if (!lock) return {std::nullopt, "файл блокировки " + where.path + ".lock: " + files::systemReason(error)};
  return {std::move(lock), {}};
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
  loadLab(raw.ini, read);
  if (const auto v = levelsText(raw.ini))
    if (const auto levels = parseReferenceLevels(*v)) read.stats.levels = *levels;
  if (const auto f = number(raw.ini, kFactorKey, validEroaFactor)) read.stats.eroaFactor = *f;
  if (const auto p = number(raw.ini, kInstrumentKey, validInstrumentPercent))
    read.stats.instrumentUncertainty = *p / 100;
  readFigureSources(raw.ini, read.stats);
  return read;
}

files::Outcome saveProtocolSettings(const QString& path, const ProtocolSettings& settings) {
  const SettingsLock lock = lockSettings(path);
  if (!lock.lock) return {false, lock.why};
  // A file that cannot be read as settings may be someone's: it is never replaced.
  const RawSettings raw = readRaw(path);
  if (!raw.fault.empty()) return {false, raw.fault};
  std::vector<files::IniChange> changes;
  bool writable = true;
  auto set = [&](const char* group, const std::string& key, std::optional<std::string> value) {
    writable = writable && value;
    changes.push_back({group, key, value.value_or("")});
  };
  labChanges(raw.ini, settings, set);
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
  return files::worded(files::saveFile(native(path), files::withIniEntries(raw.ini, changes)));
}

TakenNumber takeProtocolNumber(const QString& path) {
  const SettingsLock lock = lockSettings(path);
  if (!lock.lock) return {{}, lock.why};
  const RawSettings raw = readRaw(path);
  if (!raw.fault.empty()) return {{}, raw.fault};
  uint64_t next = 1;
  if (const files::IniText::Entry* e = raw.ini.find(kLabGroup, kNextNumberKey)) {
    const files::IniValue v = files::readIniValue(e->value);
    const std::optional<uint64_t> n = v.kind == files::IniValue::Kind::Text ? counterValue(v.items[0]) : std::nullopt;
    // A counter that cannot be read would start again at 1 and give numbers twice.
    if (!n || *n == 0) return {{}, "счётчик номеров протоколов next_number не число от 1"};
    next = *n;
  }
  std::string prefix;
  if (const auto v = text(raw.ini, kLabGroup, kPrefixKey)) prefix = protocolFieldValue(*v);
  const files::IniChange change{kLabGroup, kNextNumberKey, measurement::decimal(static_cast<int64_t>(next + 1))};
  const files::Outcome saved =
      files::worded(files::saveFile(native(path), files::withIniEntries(raw.ini, std::span(&change, 1))));
  if (!saved.ok) return {{}, saved.reason};
  return {protocolNumberText(prefix, next), {}};
}

}  // namespace rad::viewer::reports
