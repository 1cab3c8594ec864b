#pragma once
// radcomm's settings: the port mapping, the folder of the last download and the
// service password's hash, in $XDG_CONFIG_HOME/radcomm/radcomm.ini. An administrator's
// password in $XDG_CONFIG_DIRS/radcomm/radcomm.ini (normally /etc/xdg/…) takes
// precedence. Every read takes the file afresh; the files are read and written
// strictly (settings_file.h): one that does not parse is trusted for nothing and never
// rewritten.
#include <QString>
#include <array>
#include <string>

#include "link/protocol/password.h"

namespace rad::link::host {

// What writing a setting came to; `reason` says why not, in Russian.
struct SettingsWrite {
  bool ok = false;
  std::string reason;
};

// A COM port's serial device, or why it has none that can be trusted.
struct PortDevice {
  QString device;           // empty when `error` is set
  std::string error;        // names the settings file and the entry
  bool configured = false;  // from the file's entry, not a default
  // The path byte for byte where it came as bytes (radlink's --port): Qt's text of
  // it turns a byte that is no UTF-8 into U+FFFD. Empty otherwise.
  std::string given;
  // The device's name for messages: the bytes given, else the text.
  std::string name() const { return given.empty() ? device.toStdString() : given; }
};

class Settings {
 public:
  // Empty: the user's radcomm/radcomm.ini; otherwise that INI file.
  explicit Settings(const QString& iniFile = {});
  QString fileName() const { return fileName_; }

  // COM1..COM4 (index 0..3): the entry ports/COMn where the file has one, a default
  // where it has none or an empty one (the serial devices are looked for only then);
  // an error where the file cannot be read as settings (an invalid entry among them).
  PortDevice portDevice(int index) const;
  std::array<PortDevice, 4> portDevices() const;

  // The password in force, read afresh: the first system file along $XDG_CONFIG_DIRS
  // that holds an entry (or cannot be read), else this file's entry, else the factory one.
  protocol::ServicePassword servicePassword() const;
  // Writes the user's entry, keeping the file's other lines; a link is followed, as by
  // every save. Never rewrites a file that does not parse.
  SettingsWrite setServicePasswordHash(const std::string& hash);

  // The administrator's file: radcomm/radcomm.ini in the first folder of $XDG_CONFIG_DIRS.
  static QString systemFileName();
  // Writes the administrator's entry, keeping the file's other lines and leaving it
  // readable by all. Refuses a file that does not parse, and a file that is a symbolic
  // link: root must not be led to write wherever a link points.
  static SettingsWrite setSystemServicePasswordHash(const std::string& hash);

  // Whether each finished download goes into the archive: yes unless the file says
  // AddToArchive=false (a file that does not parse keeps the default).
  bool archiveDownloads() const;

  // The folder of the last download, where the save dialog opens; empty when none.
  QString lastSaveFolder() const;
  void setLastSaveFolder(const QString& folder);

 private:
  QString fileName_;
};

}  // namespace rad::link::host
