#include "viewer/reports/core/range_stats.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "measurement/history.h"

namespace rad::viewer::reports {

bool validLevelValue(double v) { return std::isfinite(v) && v > 0; }
bool validEroaFactor(double f) { return f > 0 && f <= 1; }
bool validInstrumentPercent(double p) { return p >= 0 && p <= 100; }
double percentOf(double relative) { return std::round(relative * 100 * 1e6) / 1e6; }

std::optional<double> parseDecimal(std::string_view s) {
  double v = 0;
  const char* end = s.data() + s.size();
  const auto [ptr, ec] = std::from_chars(s.data(), end, v, std::chars_format::fixed);
  if (s.empty() || ec != std::errc() || ptr != end || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::string decimalText(double v) {
  char buf[400];  // the longest finite double in fixed notation fits
  const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return ec == std::errc() ? std::string(buf, ptr) : std::string();
}

std::vector<ReferenceLevel> defaultReferenceLevels() { return {{LevelKind::Eroa, 100}, {LevelKind::Eroa, 200}}; }

Verdict verdictFor(double value, double expanded, double level) {
  if (value + expanded < level) return Verdict::Below;
  if (value - expanded > level) return Verdict::Above;
  return Verdict::Undetermined;
}

RangeStats rangeStatistics(const measurement::DecodedSeries& s, const MeasRange& r, const StatsSettings& settings) {
  RangeStats st;
  st.range = r;
  st.instrumentRelative = settings.instrumentUncertainty;
  st.eroaFactor = settings.eroaFactor;
  if (!rangeInside(r, s.measCount)) {
    for (const ReferenceLevel& level : settings.levels) st.verdicts.push_back({level, 0, 0, Verdict::NoValue, false});
    return st;
  }
  st.count = r.last - r.first + 1;
  const auto first = static_cast<std::size_t>(r.first);
  const auto last = static_cast<std::size_t>(r.last);
  st.start = measurement::startRecord(s, first);
  st.startYear = measurement::startYear(s, first);
  st.end = s.records[last];
  st.endYear = s.recordYear[last];
  st.seconds = s.elapsedSec[last] - s.elapsedSec[first - 1];

  for (std::size_t i = first; i <= last; ++i) {
    const int number = static_cast<int>(i);
    if (!s.activityKnown[i]) {
      st.damaged.push_back(number);
      if (!st.gaps.empty() && st.gaps.back().last == number - 1)
        st.gaps.back().last = number;
      else
        st.gaps.push_back({number, number});
      continue;
    }
    const int64_t a = s.activity[i];
    if (!st.extremesKnown || a < st.min) st.min = a, st.minAt = number;
    if (!st.extremesKnown || a > st.max) st.max = a, st.maxAt = number;
    st.extremesKnown = true;
  }

  st.counts = st.count * kCountsPerMeasurement;
  st.countingRelative = 1.0 / std::sqrt(static_cast<double>(st.counts));
  st.countingExpanded = kCoverageFactor * st.countingRelative;
  st.expandedRelative = std::hypot(st.instrumentRelative, st.countingExpanded);

  const RangeMean m = averageOverRange(s, r);
  st.meanKnown = m.known;
  st.meanRounded = m.value;
  if (m.known) {
    st.mean = static_cast<double>(st.count) * static_cast<double>(kCountsPerMeasurement) * 1e7 /
              (static_cast<double>(st.seconds) * s.sensitivity);
    st.expanded = st.mean * st.expandedRelative;
    st.eroa = st.eroaFactor * st.mean;
    st.eroaExpanded = st.eroaFactor * st.expanded;
  }
  const bool countingRules = st.countingExpanded > st.instrumentRelative;
  for (const ReferenceLevel& level : settings.levels) {
    LevelVerdict v{level, 0, 0, Verdict::NoValue, false};
    if (m.known) {
      const bool eroa = level.kind == LevelKind::Eroa;
      v.value = eroa ? st.eroa : st.mean;
      v.expanded = eroa ? st.eroaExpanded : st.expanded;
      v.verdict = verdictFor(v.value, v.expanded, level.value);
      v.longerMeasurementDecides = v.verdict == Verdict::Undetermined && countingRules;
    }
    st.verdicts.push_back(v);
  }
  return st;
}

}  // namespace rad::viewer::reports
