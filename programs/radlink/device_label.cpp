/*
 * Words the port and device for messages, puts that label into a message, and tells which exit
 * statuses concern the line.
 */
#include "programs/radlink/device_label.h"

#include <algorithm>

#include "files/printable_name.h"
#include "programs/radlink/command_line.h"

namespace rad::programs::radlink {

std::string deviceLabel(const std::string& port, const std::string& device) {
  const std::string shown = device.empty() ? "не назначено" : files::printableUtf8Name(device);
  // Equal names mean that the port was given as a device path, so it is shown once.
  if (port == device) return "устройство " + shown;
  return "порт " + files::printableUtf8Name(port) + ", устройство " + shown;
}

std::string namingDevice(const std::string& message, const std::string& label) {
  std::string out = message;
  // Without a line break find() returns npos, and min() turns that into the end of the text.
  out.insert(std::min(out.find('\n'), out.size()), " (" + label + ")");
  return out;
}

bool concernsTheLine(int exitStatus) {
  switch (exitStatus) {
    case kExitPort:
    case kExitNoInstrument:
    case kExitSilent:
    case kExitIncomplete:
    case kExitUnfinished: return true;
    default: return false;
  }
}

}  // namespace rad::programs::radlink
