#pragma once
// COM1..COM4 as serial devices, and why a device would not open. Plain C++: no Qt.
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

// The second line of the "cannot open" message, in plain words.
std::string describeOpenFailure(OpenFailure kind, const std::string& device, const std::string& group,
                                const std::string& detail);

}  // namespace rad::link::session
