#pragma once
// radarchive publish --mqtt: every measurement a broker has not acknowledged yet, and
// Home Assistant's discovery and state.
#include <string>
#include <vector>

#include "archive/core/archive.h"
#include "output/json_writer.h"
#include "programs/radarchive/command_line.h"

namespace rad::programs::radarchive {

struct PublishReport {
  int status = kExitOk;
  std::vector<std::string> lines, errors;
  output::JsonObject json;
};

// Throws the archive's faults (ArchiveError) for the caller to word; the broker's are
// in the report.
PublishReport runPublish(archive::Archive& archive, const CliOptions& o);

}  // namespace rad::programs::radarchive
