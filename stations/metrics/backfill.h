#pragma once
// The archive's measurements as OpenMetrics samples with their own times, for promtool
// to make blocks of: what a scrape never saw (before the exporter ran, or while it was
// down) joins the same series the textfile gives. Plain C++: no Qt.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "archive/core/archive.h"
#include "stations/metrics/exposition.h"

namespace rad::stations::metrics {

// The series names the backfill and the textfile share.
inline constexpr const char* kActivityName = "radon_activity_bq_per_m3";
inline constexpr const char* kUncertaintyName = "radon_activity_uncertainty_bq_per_m3";

// An instrument time (seconds since 2000-01-01 as its clock reads) as Unix seconds: the
// clock is read as the wall clock of this process's zone (TZ), which is the zone the
// instrument's clock is set in and compared with (its offset is taken against the
// computer's local time). A time the zone skips or repeats is mktime's reading of it.
int64_t instrumentUnixTime(int64_t instrumentSeconds);

struct BackfillSeries {
  uint16_t instrument = 0;
  Labels labels;  // instrument first, then what else names its series (station)
};

struct BackfillResult {
  int64_t samples = 0;  // per family
  int64_t skipped = 0;  // not after the one before on the same series (a conflict, a repeated hour)
  bool written = true;  // false: `write` refused and the run stopped
};

// Per series the measurements that start in [fromCode, toCode) with a known activity
// and a real end: the activity and its U, each stamped with the measurement's end.
// Every family whole and each series in time order, as OpenMetrics wants; "# EOF" last.
// `help` words a family by its name; `write` gets the text piece by piece and returns
// false to stop.
BackfillResult backfill(archive::Archive& archive, const std::vector<BackfillSeries>& series,
                        std::optional<int64_t> fromCode, std::optional<int64_t> toCode, const HelpText& help,
                        const std::function<bool(std::string_view)>& write);

}  // namespace rad::stations::metrics
