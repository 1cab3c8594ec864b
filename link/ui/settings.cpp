#include "settings.h"

#include <QSerialPortInfo>

#include "port_map.h"

namespace radcomm {

namespace {
constexpr const char* kPasswordKey = "ServicePassword";
}

Settings::Settings(const QString& iniFile)
    : s_(iniFile.isEmpty() ? std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, "radcomm", "radcomm")
                           : std::make_unique<QSettings>(iniFile, QSettings::IniFormat)) {}

std::array<QString, 4> Settings::portDevices() const {
  std::vector<std::string> usb;
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
    const QString name = info.portName();
    if (name.startsWith("ttyUSB") || name.startsWith("ttyACM")) usb.push_back(info.systemLocation().toStdString());
  }
  const auto defaults = rad::link::DefaultPortDevices(std::move(usb));
  std::array<QString, 4> out;
  for (int i = 0; i < 4; ++i) {
    const QString key = QString("ports/COM%1").arg(i + 1);
    const QString set = s_->value(key).toString().trimmed();
    out[i] = set.isEmpty() ? QString::fromStdString(defaults[i]) : set;
  }
  return out;
}

std::optional<std::string> Settings::servicePasswordHash() const {
  const QString v = s_->value(kPasswordKey).toString();
  if (v.isEmpty()) return std::nullopt;
  return v.toStdString();
}

bool Settings::setServicePasswordHash(const std::string& hash) {
  s_->setValue(kPasswordKey, QString::fromStdString(hash));
  s_->sync();
  return s_->status() == QSettings::NoError;
}

}  // namespace radcomm
