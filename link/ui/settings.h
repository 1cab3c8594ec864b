#pragma once
// radcomm's settings: the port mapping and the service password's hash, in
// $XDG_CONFIG_HOME/radcomm/radcomm.ini.
#include <QSettings>
#include <QString>
#include <array>
#include <memory>
#include <optional>
#include <string>

namespace radcomm {

class Settings {
 public:
  // Empty: the user's radcomm/radcomm.ini; otherwise that INI file.
  explicit Settings(const QString& iniFile = {});
  QString fileName() const { return s_->fileName(); }

  // COM1..COM4 (index 0..3): the keys ports/COM1.. where set, the defaults elsewhere.
  std::array<QString, 4> portDevices() const;

  std::optional<std::string> servicePasswordHash() const;
  // False when the file could not be written.
  bool setServicePasswordHash(const std::string& hash);

 private:
  std::unique_ptr<QSettings> s_;
};

}  // namespace radcomm
