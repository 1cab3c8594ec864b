#pragma once
// radarchive status: every instrument's status as a table for people and as JSON.
#include <cstdint>
#include <string>
#include <vector>

#include "archive/core/archive.h"
#include "output/json_writer.h"
#include "programs/radarchive/command_line.h"

namespace rad::programs::radarchive {

struct StatusOutcome {
  int status = kExitOk;  // kExitAlarm, kExitAttention by the worst row
  std::vector<std::string> lines;
  std::vector<std::string> errors;  // a settings file refused (status 1)
  output::JsonObject json;
};

// At `now` (Unix seconds, this computer's clock).
StatusOutcome runStatus(archive::Archive& archive, const CliOptions& o, int64_t now);

}  // namespace rad::programs::radarchive
