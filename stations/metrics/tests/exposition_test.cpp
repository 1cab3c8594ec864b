#include "stations/metrics/exposition.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <string>

#include "stations/metrics/backfill.h"
#include "tests/support/scoped_zone.h"

namespace rad::stations::metrics {
namespace {

// What a station's role may be called reaches the label escaped; a counter is named
// with _total on its samples and without it in OpenMetrics' metadata.
TEST(Exposition, EscapesAndNamesAsEachFormatWants) {
  const Family conflicts{"radon_conflicts_total",
                         MetricType::Counter,
                         "a \\ and\na line",
                         {
                             {{{"instrument", "7"}, {"station", "a\"b\\c\nd"}}, 3, std::nullopt},
                         }};
  const Family age{"radon_data_age_seconds", MetricType::Gauge, "age", {{{{"instrument", "7"}}, 0.1, 1500}}};
  EXPECT_EQ(exposition({conflicts, age, {"radon_empty", MetricType::Gauge, "none", {}}}, Format::Text),
            "# HELP radon_conflicts_total a \\\\ and\\na line\n"
            "# TYPE radon_conflicts_total counter\n"
            "radon_conflicts_total{instrument=\"7\",station=\"a\\\"b\\\\c\\nd\"} 3\n"
            "# HELP radon_data_age_seconds age\n"
            "# TYPE radon_data_age_seconds gauge\n"
            "radon_data_age_seconds{instrument=\"7\"} 0.1 1500\n");
  EXPECT_EQ(exposition({conflicts, age}, Format::OpenMetrics),
            "# HELP radon_conflicts a \\\\ and\\na line\n"
            "# TYPE radon_conflicts counter\n"
            "radon_conflicts_total{instrument=\"7\",station=\"a\\\"b\\\\c\\nd\"} 3\n"
            "# HELP radon_data_age_seconds age\n"
            "# TYPE radon_data_age_seconds gauge\n"
            "# UNIT radon_data_age_seconds seconds\n"
            "radon_data_age_seconds{instrument=\"7\"} 0.1 1.5\n"
            "# EOF\n");
}

TEST(Exposition, ValuesReadBackAsTheSameNumber) {
  for (const double v : {0.0, 0.1, 1.0 / 3, -2.5e-7, 123456789012.0, 1e300})
    EXPECT_EQ(std::strtod(valueText(v).c_str(), nullptr), v) << valueText(v);
  EXPECT_EQ(valueText(std::numeric_limits<double>::quiet_NaN()), "NaN");
  EXPECT_EQ(valueText(-std::numeric_limits<double>::infinity()), "-Inf");
}

// The instrument's clock is read in the zone of the process: the same wall-clock time
// is three hours earlier in Moscow than in UTC.
TEST(Backfill, InstrumentTimesAreReadInTheProcessZone) {
  const int64_t noon = 4 * 365 * 86400 + 86400 + 12 * 3600;  // 2004-01-01T12:00 since 2000
  test::ScopedZone zone("UTC");
  EXPECT_EQ(instrumentUnixTime(noon), 1072958400);
  zone.set("Europe/Moscow");
  EXPECT_EQ(instrumentUnixTime(noon), 1072958400 - 3 * 3600);
}

}  // namespace
}  // namespace rad::stations::metrics
