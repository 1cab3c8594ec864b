#pragma once
// What a command of its own file gives back for radarchive to print. Plain C++: no Qt.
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

}  // namespace rad::programs::radarchive
