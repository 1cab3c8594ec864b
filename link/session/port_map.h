#pragma once
// COM1..COM4 as serial devices, and the kinds of reason a device would not open.
// Plain C++: no Qt.
#include <array>
#include <string>
#include <vector>

namespace rad::link::session {

// USB adapters first (in name order), then /dev/ttyS0, /dev/ttyS1, … to fill four.
std::array<std::string, 4> defaultPortDevices(std::vector<std::string> usbDevices);

// Whether joining the device's group would let a user open it: the group may read and
// write it, and it is not root's group (membership of which no one should be advised).
bool groupMembershipHelps(unsigned groupId, unsigned mode);

enum class OpenFailure { NotConfigured, NotFound, NoPermission, Busy, Other };

}  // namespace rad::link::session
