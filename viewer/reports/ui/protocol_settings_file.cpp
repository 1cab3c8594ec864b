#include "viewer/reports/ui/protocol_settings_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cerrno>

#include "files/system_reason.h"

namespace rad::viewer::reports {

namespace {

constexpr const char* kFieldKeys[kProtocolFieldCount] = {"protocol/organization", "protocol/object", "protocol/room",
                                                         "protocol/operator", "protocol/note"};
constexpr const char* kLevelsKey = "verdict/levels";
constexpr const char* kFactorKey = "verdict/eroa_factor";
constexpr const char* kInstrumentKey = "verdict/instrument_uncertainty_percent";

std::string native(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The file's bytes, or why it cannot be read as settings; a missing file is empty.
struct RawSettings {
  QByteArray bytes;
  std::string fault;
};

RawSettings readRaw(const QString& path) {
  RawSettings r;
  struct stat st {};
  if (::stat(native(path).c_str(), &st) != 0) {
    if (errno != ENOENT) r.fault = files::systemReason(errno);
    return r;
  }
  const files::OpenedFile file = files::openForReading(native(path));
  if (file.fd < 0) {
    r.fault = file.reason;
    return r;
  }
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(file.fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) r.fault = files::systemReason(errno);
    if (n <= 0) break;
    r.bytes.append(buf, n);
    if (r.bytes.size() > kViewerSettingsLimit) {
      r.fault = "файл больше " + std::to_string(kViewerSettingsLimit / 1024) + " КиБ";
      break;
    }
  }
  ::close(file.fd);
  return r;
}

// The settings library reads and writes only named files: the checked bytes go through
// a private copy, so the library never meets a FIFO, a device or a huge file. `use` gets
// the settings and returns whether it succeeded; the copy's bytes afterwards go to `out`.
template <typename Use>
bool throughCopy(const QByteArray& bytes, Use use, QByteArray* out = nullptr) {
  QTemporaryDir dir;
  if (!dir.isValid()) return false;
  const QString copy = dir.filePath(QStringLiteral("radplot.ini"));
  QFile f(copy);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return false;
  f.close();
  {
    QSettings s(copy, QSettings::IniFormat);
    if (s.status() != QSettings::NoError || !use(s)) return false;
    s.sync();
    if (s.status() != QSettings::NoError) return false;
  }
  if (!out) return true;
  QFile back(copy);
  if (!back.open(QIODevice::ReadOnly)) return false;
  *out = back.readAll();
  return true;
}

// A value only as a plain text: a list or a typed value (@Variant…) is no value here.
std::optional<std::string> text(const QSettings& s, const char* key) {
  const QVariant v = s.value(QString::fromLatin1(key));
  if (v.typeId() != QMetaType::QString) return std::nullopt;
  return v.toString().toStdString();
}

// The levels are a list, "levels=ЭРОА:100, ЭРОА:200" (a ";" would start a comment in
// the library's INI), read as the text the dialog and radreport's parser take.
std::optional<std::string> levelsText(const QSettings& s) {
  const QVariant v = s.value(QString::fromLatin1(kLevelsKey));
  if (v.typeId() == QMetaType::QString) return v.toString().toStdString();
  if (v.typeId() != QMetaType::QStringList) return std::nullopt;
  const QStringList items = v.toStringList();
  if (items.contains(QString())) return std::nullopt;  // "a, , b": the parser would skip nothing
  return items.join(QStringLiteral(";")).toStdString();
}

}  // namespace

QString viewerSettingsPath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/radplot/radplot.ini");
}

ProtocolSettings loadProtocolSettings(const QString& path) {
  ProtocolSettings out;
  const RawSettings raw = readRaw(path);
  if (!raw.fault.empty() || raw.bytes.isEmpty()) return out;
  ProtocolSettings read;
  const bool parsed = throughCopy(raw.bytes, [&](QSettings& s) {
    for (std::size_t i = 0; i < kProtocolFieldCount; ++i)
      if (const auto v = text(s, kFieldKeys[i])) read.fields[i] = protocolFieldValue(*v);
    if (const auto v = levelsText(s))
      if (const auto levels = parseReferenceLevels(*v)) read.stats.levels = *levels;
    if (const auto v = text(s, kFactorKey))
      if (const auto f = parseDecimal(*v); f && validEroaFactor(*f)) read.stats.eroaFactor = *f;
    if (const auto v = text(s, kInstrumentKey))
      if (const auto p = parseDecimal(*v); p && validInstrumentPercent(*p)) read.stats.instrumentUncertainty = *p / 100;
    return true;
  });
  return parsed ? read : out;
}

files::Outcome saveProtocolSettings(const QString& path, const ProtocolSettings& settings) {
  // A file that cannot be read as settings may be someone's: it is never replaced.
  const RawSettings raw = readRaw(path);
  if (!raw.fault.empty()) return {false, raw.fault};
  QByteArray bytes;
  const bool made = throughCopy(
      raw.bytes,
      [&](QSettings& s) {
        for (std::size_t i = 0; i < kProtocolFieldCount; ++i)
          s.setValue(QString::fromLatin1(kFieldKeys[i]), QString::fromStdString(settings.fields[i]));
        QStringList levels;
        for (const ReferenceLevel& l : settings.stats.levels) levels << QString::fromStdString(referenceLevelText(l));
        s.setValue(QString::fromLatin1(kLevelsKey), levels);
        s.setValue(QString::fromLatin1(kFactorKey), QString::fromStdString(decimalText(settings.stats.eroaFactor)));
        s.setValue(QString::fromLatin1(kInstrumentKey),
                   QString::fromStdString(decimalText(percentOf(settings.stats.instrumentUncertainty))));
        return true;
      },
      &bytes);
  if (!made) return {false, "файл не читается как файл настроек или не составляется"};
  QDir().mkpath(QFileInfo(path).absolutePath());
  return files::saveFile(native(path), std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

}  // namespace rad::viewer::reports
