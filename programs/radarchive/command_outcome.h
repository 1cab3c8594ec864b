#pragma once
// What a command of its own file gives back for radarchive to print. Plain C++: no Qt.
#include <cstdint>
#include <string>
#include <vector>

#include "output/json_writer.h"
#include "programs/radarchive/command_line.h"

namespace rad::programs::radarchive {

struct CommandOutcome {
  int status = kExitOk;
  std::vector<std::string> lines;   // standard output, for people
  std::vector<std::string> errors;  // standard error
  output::JsonObject json;
};

// --instrument N of which the archive has nothing. Not an empty period: a script must
// tell a wrong number from a quiet week.
inline void refuseUnknownInstrument(CommandOutcome& out, uint16_t instrument) {
  out.status = kExitNoInstrument;
  out.errors.push_back("В архиве нет прибора " + std::to_string(instrument) +
                       ": ни измерений, ни файлов, ни попыток загрузки.");
  out.json["instrument"] = instrument;
}

}  // namespace rad::programs::radarchive
