/*
 * Works out which device path stands behind each of the four COM slots, and judges from a device's
 * group and mode bits whether joining the group would help.
 */
#include "link/session/port_map.h"

#include <algorithm>

namespace rad::link::session {

std::array<std::string, 4> defaultPortDevices(std::vector<std::string> usb) {
  // Plain text order: ttyUSB10 sorts before ttyUSB2.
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

}  // namespace rad::link::session
