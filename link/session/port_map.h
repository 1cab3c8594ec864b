#pragma once
// COM1..COM4 as serial devices, the kinds of reason a device would not open and of
// what goes wrong on an open one; the words are link/texts'. Plain C++: no Qt.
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

// Why a device that opens is no serial port, where the system itself gives no reason.
enum class NotSerial {
  Fifo,
  RegularFile,
  OtherKind,       // neither a character device nor one of the above
  NoLineSettings,  // a character device that refuses 9600 8N2
};

// What the serial port says went wrong on an open device, by its kinds.
enum class PortError { Write, Read, Resource, Unsupported, Timeout, NotOpen, Other };

}  // namespace rad::link::session
