#pragma once
// The station status figures (stations/core) as Prometheus families, per instrument:
// one sample each, labelled with the instrument and, where the archive knows it, the
// station. Plain C++: no Qt, no texts (HELP comes from the edge).
#include <cstdint>
#include <vector>

#include "archive/core/archive.h"
#include "stations/core/station_status.h"
#include "stations/metrics/exposition.h"

namespace rad::stations::metrics {

// The labels that name an instrument's series: the textfile's and the backfill's alike.
Labels seriesLabels(const InstrumentStatus& row);

// `rows` from stationStatus at `now` (Unix seconds); the last measurement's activity
// is read from the archive, the same series the backfill fills.
std::vector<Family> statusFamilies(archive::Archive& archive, const std::vector<InstrumentStatus>& rows, int64_t now,
                                   const HelpText& help);

}  // namespace rad::stations::metrics
