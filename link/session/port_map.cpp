#include "link/session/port_map.h"

#include <algorithm>

namespace rad::link::session {

std::array<std::string, 4> defaultPortDevices(std::vector<std::string> usb) {
  std::sort(usb.begin(), usb.end());
  std::array<std::string, 4> out;
  std::size_t i = 0;
  for (const auto& d : usb) {
    if (i == out.size()) break;
    out[i++] = d;
  }
  for (int n = 0; i < out.size(); ++n) out[i++] = "/dev/ttyS" + std::to_string(n);
  return out;
}

bool groupMembershipHelps(unsigned groupId, unsigned mode) {
  constexpr unsigned kGroupReadWrite = 060;
  return groupId != 0 && (mode & kGroupReadWrite) == kGroupReadWrite;
}

std::string describeOpenFailure(OpenFailure kind, const std::string& device, const std::string& group,
                                const std::string& detail) {
  switch (kind) {
    case OpenFailure::NotConfigured:
      return "Этому порту не назначено устройство (файл настроек radcomm.ini, раздел [ports]).";
    case OpenFailure::NotFound: return "Устройство " + device + " не найдено: прибор или переходник не подключён.";
    case OpenFailure::NoPermission:
      // Empty: no group whose membership would help (groupMembershipHelps).
      if (group.empty())
        return "Нет прав на доступ к устройству " + device +
               ": доступ к этому устройству должен предоставить администратор.";
      return "Нет прав на доступ к устройству " + device + ": пользователь должен входить в группу «" + group +
             "» (sudo usermod -aG " + group + " $USER, затем войти в систему заново).";
    case OpenFailure::Busy: return "Устройство " + device + " занято другой программой.";
    case OpenFailure::Other: break;
  }
  return "Устройство " + device + ": " + detail;
}

}  // namespace rad::link::session
