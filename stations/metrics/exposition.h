#pragma once
// Metrics in the two formats Prometheus reads: its text exposition (a scrape, node
// exporter's textfile collector) and OpenMetrics with a timestamp on each sample (the
// backfill promtool turns into blocks). Names and label values are the caller's; here
// they are only escaped. Plain C++: no Qt.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rad::stations::metrics {

enum class MetricType { Gauge, Counter };

using Labels = std::vector<std::pair<std::string, std::string>>;

struct Sample {
  Labels labels;
  double value = 0;
  std::optional<int64_t> timestampMs;  // OpenMetrics only; a scrape's samples are of now
};

// A counter's name ends in _total: the text format writes it so on every line, and
// OpenMetrics names the family without it.
struct Family {
  std::string name;
  MetricType type = MetricType::Gauge;
  std::string help;
  std::vector<Sample> samples;
};

enum class Format { Text, OpenMetrics };

// A family's HELP by its name: words for people, which the programs' edge gives.
using HelpText = std::function<std::string(std::string_view name)>;

// "# HELP" and "# TYPE" of a family; in OpenMetrics also its "# UNIT" where the name
// ends in one.
std::string familyHeader(const Family& family, Format format);
// One sample line of `family`, ending in "\n".
std::string sampleLine(const Family& family, const Sample& sample, Format format);
// Every family whole; OpenMetrics ends in "# EOF". A family without samples is left out.
std::string exposition(const std::vector<Family>& families, Format format);

// A label value with \, " and a line break escaped.
std::string escapeLabelValue(std::string_view value);
// The shortest text that reads back as the same double; NaN and infinities as
// Prometheus spells them.
std::string valueText(double value);

}  // namespace rad::stations::metrics
