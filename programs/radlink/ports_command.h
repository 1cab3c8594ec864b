#pragma once
// `radlink ports`: COM1..COM4 with their devices and whether this user can use them,
// and the USB serial adapters found, as lines for a person and as JSON for a script.
#include <string>
#include <vector>

#include "link/host/settings.h"
#include "output/json_writer.h"

namespace rad::programs::radlink {

struct PortsListing {
  std::vector<std::string> lines;
  output::JsonObject json;
};

PortsListing listPorts(const link::host::Settings& settings);

}  // namespace rad::programs::radlink
