#pragma once
// radarchive metrics: the archive's figures for Prometheus, to standard output or as a
// textfile for node exporter's collector, and the measurements as an OpenMetrics
// backfill. Texts for people here, the formats in stations/metrics.
#include <optional>
#include <string>
#include <vector>

#include "archive/core/archive.h"
#include "files/safe_file.h"
#include "programs/radarchive/command_line.h"

namespace rad::programs::radarchive {

struct MetricsOutcome {
  int status = kExitOk;
  std::vector<std::string> errors;  // Russian, for standard error
};

// The archive's own files (`archiveId`, `companions`) are never a textfile. Nothing is
// written unless every figure was read: an archive failure (thrown on) leaves the old
// textfile as it was.
MetricsOutcome runMetrics(archive::Archive& archive, const CliOptions& options,
                          const std::optional<files::FileId>& archiveId, const std::vector<std::string>& companions);

}  // namespace rad::programs::radarchive
