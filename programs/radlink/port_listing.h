#pragma once
// What `radlink ports` finds out about a serial device without opening it (opening a
// port may reset what hangs on it): whether it is there, whether this user may read
// and write it, and the stable names udev gives USB adapters. Plain C++: no Qt.
#include <string>
#include <vector>

namespace rad::programs::radlink {

inline constexpr const char* kStableNameFolder = "/dev/serial/by-id";

struct DeviceAccess {
  enum class State { Ready, Missing, NoPermission, NotCharacterDevice, Unreadable };
  State state = State::Missing;
  std::string resolved;  // the device after symlinks, when it differs from the name
  std::string group;     // NoPermission: the group whose members may open it; empty when none would
  std::string problem;   // why it cannot be used, in Russian; empty when Ready
};

DeviceAccess checkDevice(const std::string& device);

// For --json: "ready", "missing", "no_permission", "not_a_device", "unreadable".
const char* stateCode(DeviceAccess::State state);

// A link of `folder` and the device it leads to.
struct StableName {
  std::string link;
  std::string device;
};
// In name order; links that lead nowhere are left out.
std::vector<StableName> stableNames(const std::string& folder = kStableNameFolder);

}  // namespace rad::programs::radlink
