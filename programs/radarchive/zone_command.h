#pragma once
// radarchive zone: the clock zone of each station's instruments (PostgreSQL).
#include <string>
#include <vector>

#include "archive/core/archive.h"
#include "output/json_writer.h"
#include "programs/radarchive/command_line.h"

namespace rad::programs::radarchive {

// Sets the zone of --station when given, then lists every station with its zone.
void runZone(archive::Archive& archive, const CliOptions& o, std::vector<std::string>& lines, output::JsonObject& json);

}  // namespace rad::programs::radarchive
