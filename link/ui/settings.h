#pragma once
// radcomm's settings: the port mapping and the service password's hash, in
// $XDG_CONFIG_HOME/radcomm/radcomm.ini. An administrator's password in
// $XDG_CONFIG_DIRS/radcomm/radcomm.ini (normally /etc/xdg/…) takes precedence.
#include <QSettings>
#include <QString>
#include <array>
#include <memory>
#include <optional>
#include <string>

#include "password.h"

namespace radcomm {

class Settings {
 public:
  // Empty: the user's radcomm/radcomm.ini; otherwise that INI file.
  explicit Settings(const QString& iniFile = {});
  QString fileName() const { return fileName_; }

  // COM1..COM4 (index 0..3): the keys ports/COM1.. where set, the defaults elsewhere.
  std::array<QString, 4> portDevices() const;
  // One of them (index 0..3); the serial devices are looked for only when it is not set.
  QString portDevice(int index) const;

  // The password in force, read afresh: the first system file along $XDG_CONFIG_DIRS
  // that holds an entry (or cannot be read), else this file's entry, else the factory one.
  rad::link::ServicePassword servicePassword() const;
  // Writes the user's entry. False when the file could not be written.
  bool setServicePasswordHash(const std::string& hash);

  // The administrator's file: radcomm/radcomm.ini in the first folder of $XDG_CONFIG_DIRS.
  static QString systemFileName();
  // Writes the administrator's entry, leaving the file readable by all. False on failure.
  static bool setSystemServicePasswordHash(const std::string& hash);

  // The folder of the last download, where the save dialog opens; empty when none.
  QString lastSaveFolder() const;
  void setLastSaveFolder(const QString& folder);

 private:
  QString fileName_;
  std::unique_ptr<QSettings> s_;
};

}  // namespace radcomm
