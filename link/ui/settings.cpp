#include "settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <QStandardPaths>

#include "port_map.h"

namespace radcomm {

namespace {

constexpr const char* kPasswordKey = "ServicePassword";
constexpr const char* kSaveFolderKey = "LastSaveFolder";
constexpr QFileDevice::Permissions kReadableByAll = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ReadUser | QFileDevice::WriteUser |
                                                    QFileDevice::ReadGroup | QFileDevice::ReadOther;

QStringList systemConfigDirs() {
  QStringList dirs;
  for (const QString& d : qEnvironmentVariable("XDG_CONFIG_DIRS").split(':', Qt::SkipEmptyParts))
    if (QDir::isAbsolutePath(d)) dirs << d;
  if (dirs.isEmpty()) dirs << "/etc/xdg";
  return dirs;
}

// The ServicePassword entry of one file; nullopt when the file holds none. A file that
// is there but cannot be read as settings (not a plain file, unreadable, malformed)
// gives an entry without a value: it may hide an entry, so it fails closed.
std::optional<rad::link::PasswordEntry> readEntry(const QString& path, rad::link::PasswordSource source) {
  const QFileInfo info(path);
  if (!info.exists() && !info.isSymLink()) return std::nullopt;
  rad::link::PasswordEntry entry{source, QDir::toNativeSeparators(path).toStdString(), std::nullopt};
  // Not a plain file: QSettings would block on a FIFO.
  if (!info.isFile() || !info.isReadable()) return entry;
  const QSettings s(path, QSettings::IniFormat);
  if (s.status() != QSettings::NoError) return entry;
  if (!s.contains(kPasswordKey)) return std::nullopt;
  // A value with a comma comes back as a list, @-forms as other types: only one string counts.
  const QVariant v = s.value(kPasswordKey);
  if (v.typeId() == QMetaType::QString) entry.value = v.toString().toStdString();
  return entry;
}

// An existing file that is not a plain one (a FIFO, a device, a folder, also behind a
// link): QSettings would block reading it, or write over it.
bool isUnusableSettingsFile(const QString& path) {
  const QFileInfo info(path);
  return info.exists() && !info.isFile();
}

}  // namespace

// The user's file by its path: the library's user scope would also read the system
// files, and would block on one that is a FIFO. A file that is not a plain one is
// neither read nor written: the defaults hold and saving a setting fails.
Settings::Settings(const QString& iniFile)
    : fileName_(iniFile.isEmpty()
                    ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/radcomm/radcomm.ini"
                    : iniFile),
      s_(std::make_unique<QSettings>(isUnusableSettingsFile(fileName_) ? QString() : fileName_,
                                     QSettings::IniFormat)) {}

std::array<QString, 4> Settings::portDevices() const {
  std::vector<std::string> usb;
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
    const QString name = info.portName();
    if (name.startsWith("ttyUSB") || name.startsWith("ttyACM")) usb.push_back(info.systemLocation().toStdString());
  }
  const auto defaults = rad::link::defaultPortDevices(std::move(usb));
  std::array<QString, 4> out;
  for (int i = 0; i < 4; ++i) {
    const QString key = QString("ports/COM%1").arg(i + 1);
    const QString set = s_->value(key).toString().trimmed();
    out[i] = set.isEmpty() ? QString::fromStdString(defaults[i]) : set;
  }
  return out;
}

QString Settings::portDevice(int index) const {
  const QString set = s_->value(QString("ports/COM%1").arg(index + 1)).toString().trimmed();
  return set.isEmpty() ? portDevices()[std::size_t(index)] : set;
}

rad::link::ServicePassword Settings::servicePassword() const {
  using rad::link::PasswordSource;
  for (const QString& dir : systemConfigDirs())
    if (auto entry = readEntry(dir + "/radcomm/radcomm.ini", PasswordSource::System))
      return rad::link::ServicePassword(std::move(*entry));
  if (auto entry = readEntry(fileName(), PasswordSource::User)) return rad::link::ServicePassword(std::move(*entry));
  return {};
}

bool Settings::setServicePasswordHash(const std::string& hash) {
  if (isUnusableSettingsFile(fileName_)) return false;
  s_->setValue(kPasswordKey, QString::fromStdString(hash));
  s_->sync();
  return s_->status() == QSettings::NoError;
}

QString Settings::lastSaveFolder() const { return s_->value(kSaveFolderKey).toString(); }

void Settings::setLastSaveFolder(const QString& folder) {
  if (isUnusableSettingsFile(fileName_)) return;
  s_->setValue(kSaveFolderKey, folder);
  s_->sync();
}

QString Settings::systemFileName() { return systemConfigDirs().front() + "/radcomm/radcomm.ini"; }

bool Settings::setSystemServicePasswordHash(const std::string& hash) {
  const QString file = systemFileName();
  const QString dir = QFileInfo(file).absolutePath();
  if (!QFileInfo::exists(dir)) {
    if (!QDir().mkpath(dir)) return false;
    QFile::setPermissions(dir, kReadableByAll | QFileDevice::ExeOwner | QFileDevice::ExeUser |
                                   QFileDevice::ExeGroup | QFileDevice::ExeOther);
  }
  if (isUnusableSettingsFile(file)) return false;
  {
    QSettings s(file, QSettings::IniFormat);
    s.setValue(kPasswordKey, QString::fromStdString(hash));
    s.sync();
    if (s.status() != QSettings::NoError) return false;
  }
  return QFile::setPermissions(file, kReadableByAll);
}

}  // namespace radcomm
