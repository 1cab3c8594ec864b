/*
 * Streams measurements as OpenMetrics text, one metric family after the other. For each family
 * backfill walks all series through the archive, turns each end time into Unix seconds and gathers
 * lines in one buffer, which flush hands to `write` in pieces. Once `write` refuses, `written`
 * stays false and the remaining measurements are passed over.
 */
#include "stations/metrics/backfill.h"

#include <ctime>
#include <string>

#include "measurement/decode.h"

namespace rad::stations::metrics {

namespace {

constexpr int64_t kUnixOf2000 = 946684800;
// Pieces handed to `write` of about this size: a year of hourly samples is a few.
constexpr std::size_t kChunk = 64 * 1024;

}  // namespace

// gmtime_r splits the reading into calendar fields and mktime reads them back in the local zone:
// at UTC+3, 0 becomes 946684800 − 10800 = 946674000.
int64_t instrumentUnixTime(int64_t instrumentSeconds) {
  const std::time_t naive = static_cast<std::time_t>(instrumentSeconds + kUnixOf2000);
  std::tm fields{};
  gmtime_r(&naive, &fields);
  // Lets mktime decide whether summer time applied.
  fields.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&fields));
}

BackfillResult backfill(archive::Archive& archive, const std::vector<BackfillSeries>& series,
                        std::optional<int64_t> fromCode, std::optional<int64_t> toCode, const HelpText& help,
                        const std::function<bool(std::string_view)>& write) {
  BackfillResult result;
  std::string buffer;
  auto flush = [&](bool always) {
    if (result.written && (always || buffer.size() >= kChunk)) {
      result.written = write(buffer);
      buffer.clear();
    }
    return result.written;
  };
  const Family families[] = {
      {kActivityName, MetricType::Gauge, help(kActivityName), {}},
      {kUncertaintyName, MetricType::Gauge, help(kUncertaintyName), {}},
  };
  for (const Family& family : families) {
    const bool activity = std::string_view(family.name) == kActivityName;
    buffer += familyHeader(family, Format::OpenMetrics);
    int64_t samples = 0, skipped = 0;
    for (const BackfillSeries& s : series) {
      std::optional<int64_t> last;
      archive.eachMeasurement(s.instrument, fromCode, toCode, [&](const archive::StoredMeasurement& m) {
        if (!result.written || !m.row.endS || m.row.activity == measurement::kUnknownActivity) return;
        const int64_t at = instrumentUnixTime(*m.row.endS);
        // Keeps times strictly rising within a series; an equal or earlier one is counted and
        // dropped.
        if (last && at <= *last) {
          ++skipped;
          return;
        }
        last = at;
        ++samples;
        const double value =
            static_cast<double>(activity ? m.row.activity : measurement::activityError(m.row.activity));
        buffer += sampleLine(family, {s.labels, value, at * 1000}, Format::OpenMetrics);
        flush(false);
      });
    }
    // Both counters restart with each family, so the result is not their sum.
    result.samples = samples;
    result.skipped = skipped;
    if (!flush(false)) return result;
  }
  // Reached only if no piece was refused so far.
  buffer += "# EOF\n";
  flush(true);
  return result;
}

}  // namespace rad::stations::metrics
