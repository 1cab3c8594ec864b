#pragma once
// radarchive status: every instrument's status as a table for people and as JSON.
#include <cstdint>

#include "archive/core/archive.h"
#include "programs/radarchive/command_outcome.h"

namespace rad::programs::radarchive {

// At `now` (Unix seconds, this computer's clock). The status: kExitAlarm,
// kExitAttention by the worst row; kExitUsage for a settings file refused.
CommandOutcome runStatus(archive::Archive& archive, const CliOptions& o, int64_t now);

}  // namespace rad::programs::radarchive
