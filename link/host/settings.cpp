#include "link/host/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <QStandardPaths>
#include <cerrno>
#include <optional>

#include "files/read_file.h"
#include "files/safe_file.h"
#include "files/texts/file_texts.h"
#include "link/session/port_map.h"
#include "link/session/settings_file.h"
#include "link/texts/link_texts.h"

namespace rad::link::host {

namespace {

using session::SettingsText;

QStringList systemConfigDirs() {
  QStringList dirs;
  for (const QString& d : qEnvironmentVariable("XDG_CONFIG_DIRS").split(':', Qt::SkipEmptyParts))
    if (QDir::isAbsolutePath(d)) dirs << d;
  if (dirs.isEmpty()) dirs << "/etc/xdg";
  return dirs;
}

std::string native(const QString& path) { return QFile::encodeName(path).toStdString(); }
std::string shown(const QString& path) { return QDir::toNativeSeparators(path).toStdString(); }

// A settings file as read: not there, there but not readable as settings (`fault`
// says why), or its parsed text.
struct ReadSettings {
  bool exists = false;
  std::string fault;
  session::SettingsText text;
};

// Never blocks (a FIFO is refused unread) and reads no more than the limit allows.
ReadSettings readSettings(const QString& path) {
  ReadSettings r;
  struct stat st {};
  if (::lstat(native(path).c_str(), &st) != 0) {
    if (errno == ENOENT) return r;
    r.exists = true;
    r.fault = rad::files::systemReason(errno);
    return r;
  }
  r.exists = true;
  const rad::files::FileBytes file = rad::files::readFile(native(path), session::kSettingsFileLimit);
  if (file.failure) {  // also a file past the limit, worded as parseSettings' fault is
    r.fault = rad::files::faultReason(*file.failure);
    return r;
  }
  r.text = session::parseSettings(file.bytes);
  if (r.text.fault) r.fault = texts::settingsFaultText(*r.text.fault);
  return r;
}

// The ServicePassword entry of one file; nullopt when the file holds none. A file that
// is there but cannot be read as settings gives an entry without a value: it may hide
// an entry, so it fails closed.
std::optional<protocol::PasswordEntry> readEntry(const QString& path, protocol::PasswordSource source) {
  const ReadSettings r = readSettings(path);
  if (!r.exists) return std::nullopt;
  protocol::PasswordEntry entry{source, shown(path), std::nullopt, r.fault};
  if (!r.fault.empty()) return entry;
  entry.value = r.text.value("", session::kPasswordKey);
  if (!entry.value) return std::nullopt;
  return entry;
}

SettingsWrite refused(session::SettingsWriteFault::Kind kind, const QString& path, std::string detail = {}) {
  return {false, texts::settingsWriteText({kind, shown(path), std::move(detail)})};
}

// `key` outside any group set to `value` in the file at `path`, its other lines kept.
SettingsWrite writeTopLevel(const QString& path, const char* key, const std::string& value) {
  using Kind = session::SettingsWriteFault::Kind;
  const ReadSettings r = readSettings(path);
  if (!r.fault.empty()) return refused(Kind::NotSettings, path, r.fault);
  const auto text = session::withTopLevelEntry(r.text, key, value);
  if (!text) return refused(Kind::ControlCharacter, path);
  const rad::files::Saved saved = rad::files::saveFile(native(path), *text);
  if (!saved) return refused(Kind::System, path, rad::files::reasonOf(saved));
  return {true, {}};
}

std::string portName(int index) { return "COM" + std::to_string(index + 1); }

}  // namespace

Settings::Settings(const QString& iniFile)
    : fileName_(iniFile.isEmpty()
                    ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/radcomm/radcomm.ini"
                    : iniFile) {}

std::array<PortDevice, 4> Settings::portDevices() const {
  std::array<PortDevice, 4> out;
  for (int i = 0; i < 4; ++i) out[std::size_t(i)] = portDevice(i);
  return out;
}

PortDevice Settings::portDevice(int index) const {
  const ReadSettings r = readSettings(fileName_);
  const std::string com = portName(index);
  if (!r.fault.empty()) return {{}, texts::unassignedPortText(com, shown(fileName_), r.fault)};
  // An empty value asks for the default, as the help says.
  if (const auto set = r.text.value(session::kPortsGroup, com); set && !set->empty())
    return {QString::fromStdString(*set), {}, true};
  std::vector<std::string> usb;
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
    const QString name = info.portName();
    if (name.startsWith("ttyUSB") || name.startsWith("ttyACM")) usb.push_back(info.systemLocation().toStdString());
  }
  return {QString::fromStdString(session::defaultPortDevices(std::move(usb))[std::size_t(index)]), {}};
}

protocol::ServicePassword Settings::servicePassword() const {
  using protocol::PasswordSource;
  for (const QString& dir : systemConfigDirs())
    if (auto entry = readEntry(dir + "/radcomm/radcomm.ini", protocol::PasswordSource::System))
      return protocol::ServicePassword(std::move(*entry));
  if (auto entry = readEntry(fileName(), protocol::PasswordSource::User))
    return protocol::ServicePassword(std::move(*entry));
  return {};
}

SettingsWrite Settings::setServicePasswordHash(const std::string& hash) {
  QDir().mkpath(QFileInfo(fileName_).absolutePath());
  return writeTopLevel(fileName_, session::kPasswordKey, hash);
}

bool Settings::archiveDownloads() const {
  const ReadSettings r = readSettings(fileName_);
  return !r.fault.empty() || r.text.value("", session::kArchiveKey).value_or("true") != "false";
}

QString Settings::lastSaveFolder() const {
  const ReadSettings r = readSettings(fileName_);
  if (!r.fault.empty()) return {};
  return QString::fromStdString(r.text.value("", session::kSaveFolderKey).value_or(""));
}

void Settings::setLastSaveFolder(const QString& folder) {
  QDir().mkpath(QFileInfo(fileName_).absolutePath());
  writeTopLevel(fileName_, session::kSaveFolderKey, folder.toStdString());
}

QString Settings::systemFileName() { return systemConfigDirs().front() + "/radcomm/radcomm.ini"; }

SettingsWrite Settings::setSystemServicePasswordHash(const std::string& hash) {
  using Kind = session::SettingsWriteFault::Kind;
  const QString file = systemFileName();
  const QString dir = QFileInfo(file).absolutePath();
  if (!QFileInfo::exists(dir)) {
    if (!QDir().mkpath(dir)) return refused(Kind::FolderNotMade, file, shown(dir));
    ::chmod(native(dir).c_str(), 0755);
  }
  const std::string path = native(file);
  struct stat st {};
  bool created = false;
  if (::lstat(path.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) return refused(Kind::SymbolicLink, file);
    // Readable by all before anything is written: it holds only the hash, and a file
    // the users cannot read refuses every password for them.
    if (S_ISREG(st.st_mode) && (st.st_mode & 0044) != 0044 && ::chmod(path.c_str(), (st.st_mode & 07777) | 0044) != 0)
      return refused(Kind::System, file, rad::files::systemReason(errno));
  } else if (errno == ENOENT) {
    // Made readable by all now, whatever the umask; the save keeps the bits.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return refused(Kind::System, file, rad::files::systemReason(errno));
    ::fchmod(fd, 0644);
    ::close(fd);
    created = true;
  }
  SettingsWrite written = writeTopLevel(file, session::kPasswordKey, hash);
  if (!written.ok && created) ::unlink(path.c_str());
  return written;
}

}  // namespace rad::link::host
