#pragma once
// Which serial device a run used, named in every failure on the port or the
// instrument: an operator with several adapters must see which one it was. Plain C++.
#include <string>

namespace rad::programs::radlink {

// "порт COM1, устройство /dev/ttyUSB0"; a device given by its path: "устройство
// /dev/pts/3"; a COM port without a device: "порт COM1, устройство не назначено".
std::string deviceLabel(const std::string& port, const std::string& device);

// `message` with " (label)" at the end of its first line.
std::string namingDevice(const std::string& message, const std::string& label);

// Whether a run that ends with this exit status failed on the port or the instrument.
bool concernsTheLine(int exitStatus);

}  // namespace rad::programs::radlink
