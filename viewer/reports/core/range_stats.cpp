#include "viewer/reports/core/range_stats.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "measurement/history.h"

namespace rad::viewer::reports {

bool validLevelValue(double v) { return std::isfinite(v) && v > 0; }
bool validEroaFactor(double f) { return f > 0 && f <= 1; }
bool validFactorUncertainty(double u) { return u > 0 && u <= 1; }
bool validInstrumentPercent(double p) { return p > 0 && p <= 100; }
bool validSeasonal(double k) { return k > 0 && k <= 100; }
bool validVariationPercent(double p) { return p >= 0 && p <= 100; }
double percentOf(double relative) { return std::round(relative * 100 * 1e6) / 1e6; }

std::optional<double> parseDecimal(std::string_view s) {
  double v = 0;
  const char* end = s.data() + s.size();
  // The fixed format takes no exponent, and from_chars accepts neither leading blanks nor a plus
  // sign. It does read "inf" and "nan", hence the isfinite test below.
  const auto [ptr, ec] = std::from_chars(s.data(), end, v, std::chars_format::fixed);
  if (s.empty() || ec != std::errc() || ptr != end || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::string decimalText(double v) {
  char buf[400];  // the longest finite double in fixed notation fits
  const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return ec == std::errc() ? std::string(buf, ptr) : std::string();
}

std::vector<ReferenceLevel> defaultReferenceLevels() {
  return {{LevelKind::Eroa, 100, LevelPurpose::Norm}, {LevelKind::Eroa, 200, LevelPurpose::Norm}};
}

Verdict verdictFor(double value, double expanded, double level) {
  if (value + expanded <= level) return Verdict::Conforms;
  if (value - expanded > level) return Verdict::Exceeds;
  return Verdict::Undetermined;
}

const char* verdictCode(Verdict v) {
  switch (v) {
    case Verdict::Conforms: return "conforms";
    case Verdict::Exceeds: return "does_not_conform";
    case Verdict::Undetermined: return "undetermined";
    case Verdict::NotAssessed: return "not_assessed";
    case Verdict::NoValue: break;
  }
  return "no_value";
}

namespace {

// Beyond this many counts no measurement is worth proposing (about 10⁷ years at a
// count a second).
constexpr double kMaxProposedCounts = 1e15;

// The counts that make k·v·√(fixed + 1/N) fit between v and the level, if any do.
std::optional<LongerMeasurement> longerMeasurement(double v, double level, double fixed, const RangeStats& st) {
  if (!(v > 0) || st.counts <= 0) return std::nullopt;
  const double room = std::abs(level - v) / (kCoverageFactor * v);  // the relative standard uncertainty allowed
  const double left = room * room - fixed;
  if (!(left > 0)) return std::nullopt;  // the parts time cannot shrink fill the room already
  const double n = std::floor(1 / left) + 1;
  if (!(n <= kMaxProposedCounts)) return std::nullopt;
  return LongerMeasurement{static_cast<int64_t>(n),
                           n * static_cast<double>(st.seconds) / static_cast<double>(st.counts)};
}

}  // namespace

void judgeLevels(RangeStats& st, const std::vector<ReferenceLevel>& levels) {
  st.verdicts.clear();
  const double ui2 = st.instrumentStandard * st.instrumentStandard;
  const double uf2 = st.factorStandard * st.factorStandard;
  const double uv2 = st.annual ? st.annual->variation * st.annual->variation : 0;
  for (const ReferenceLevel& level : levels) {
    LevelVerdict v{level, VerdictBasis::None, 0, 0, Verdict::NoValue, std::nullopt};
    if (st.meanKnown) {
      const bool eroa = level.kind == LevelKind::Eroa;
      double fixed = ui2 + (eroa ? uf2 : 0);
      if (level.purpose == LevelPurpose::ControlLevel || st.coversYear) {
        v.basis = VerdictBasis::Period;
        v.value = eroa ? st.eroa : st.mean;
        v.expanded = eroa ? st.eroaExpanded : st.expanded;
      } else if (st.annual) {
        v.basis = VerdictBasis::Annual;
        v.value = eroa ? st.annualEroa : st.annualActivity;
        v.expanded = eroa ? st.annualEroaExpanded : st.annualActivityExpanded;
        fixed += uv2;
      }
      if (v.basis == VerdictBasis::None) {
        v.verdict = Verdict::NotAssessed;
      } else {
        v.verdict = verdictFor(v.value, v.expanded, level.value);
        if (v.verdict == Verdict::Undetermined) v.longer = longerMeasurement(v.value, level.value, fixed, st);
      }
    }
    st.verdicts.push_back(v);
  }
}

void setFigures(RangeStats& st, const StatsSettings& settings) {
  st.instrumentRelative = settings.instrumentUncertainty;
  st.instrumentKind = settings.instrumentKind;
  st.instrumentStandard = settings.instrumentKind == InstrumentErrorKind::Expanded
                              ? settings.instrumentUncertainty / kCoverageFactor
                              : settings.instrumentUncertainty / std::sqrt(3.0);
  st.instrumentSource = settings.instrumentSource;
  st.eroaFactor = settings.eroaFactor;
  st.factorUncertainty = settings.eroaFactorUncertainty;
  st.factorSource = settings.eroaFactorSource;
  if (settings.eroaFactorUncertainty)
    st.factorStandard = *settings.eroaFactorUncertainty / (kCoverageFactor * settings.eroaFactor);
  st.annual = settings.annual;
}

void completeStatistics(RangeStats& st, const std::vector<ReferenceLevel>& levels) {
  if (st.counts > 0) {
    st.countingRelative = 1.0 / std::sqrt(static_cast<double>(st.counts));
    st.countingExpanded = kCoverageFactor * st.countingRelative;
  }
  const double ui2 = st.instrumentStandard * st.instrumentStandard;
  const double uc2 = st.countingRelative * st.countingRelative;
  const double uf2 = st.factorStandard * st.factorStandard;
  st.expandedRelative = kCoverageFactor * std::sqrt(ui2 + uc2);
  st.eroaExpandedRelative = kCoverageFactor * std::sqrt(ui2 + uc2 + uf2);
  if (st.meanKnown) {
    st.expanded = st.mean * st.expandedRelative;
    st.eroa = st.eroaFactor * st.mean;
    st.eroaExpanded = st.eroa * st.eroaExpandedRelative;
    if (st.annual) {
      const double uv2 = st.annual->variation * st.annual->variation;
      st.annualActivity = st.annual->seasonal * st.mean;
      st.annualActivityExpanded = st.annualActivity * kCoverageFactor * std::sqrt(ui2 + uc2 + uv2);
      st.annualEroa = st.annual->seasonal * st.eroa;
      st.annualEroaExpanded = st.annualEroa * kCoverageFactor * std::sqrt(ui2 + uc2 + uf2 + uv2);
    }
  }
  judgeLevels(st, levels);
}

RangeStats rangeStatistics(const measurement::DecodedSeries& s, const MeasRange& r, const StatsSettings& settings) {
  RangeStats st;
  st.range = r;
  setFigures(st, settings);
  if (!rangeInside(r, s.measCount)) {
    judgeLevels(st, settings.levels);
    return st;
  }
  st.count = r.last - r.first + 1;
  const auto first = static_cast<std::size_t>(r.first);
  const auto last = static_cast<std::size_t>(r.last);
  st.seconds = s.elapsedSec[last] - s.elapsedSec[first - 1];

  // The good measurements at both ends; the first one's interval may begin before the
  // range, where damaged records left their time to it.
  std::size_t from = first;  // the first measurement inside the period
  if (s.isHistory()) {
    st.periodKnown = true;
    st.start = measurement::startRecord(s, first);
    st.startYear = measurement::startYear(s, first);
    st.end = s.records[last];
    st.endYear = s.recordYear[last];
  } else {
    std::size_t firstGood = 0, lastGood = 0;
    for (std::size_t i = first; i <= last; ++i)
      if (s.spannedIntervals[i] > 0) {
        if (firstGood == 0) firstGood = i;
        lastGood = i;
      }
    if (firstGood != 0) {
      const std::size_t at = firstGood - s.spannedIntervals[firstGood];
      from = std::min(first, at + 1);  // a set-back one inside the range starts the period after itself
      st.periodKnown = true;
      st.start = s.records[at];
      st.startYear = s.recordYear[at];
      st.end = s.records[lastGood];
      st.endYear = s.recordYear[lastGood];
    }
  }

  int lastWithActivity = 0;
  for (std::size_t i = from; i <= last; ++i) {
    const int number = static_cast<int>(i);
    if (!s.activityKnown[i]) {
      st.damaged.push_back(number);
      if (number < r.first) st.damagedBefore.push_back(number);
      if (!st.gaps.empty() && st.gaps.back().last == number - 1)
        st.gaps.back().last = number;
      else
        st.gaps.push_back({number, number});
      continue;
    }
    lastWithActivity = number;
    const int64_t a = s.activity[i];
    if (!st.extremesKnown || a < st.min) st.min = a, st.minAt = number;
    if (!st.extremesKnown || a > st.max) st.max = a, st.maxAt = number;
    st.extremesKnown = true;
  }
  for (const int d : st.damaged)
    if (d > lastWithActivity) st.damagedAtEnd.push_back(d);

  st.counts = countedMeasurements(s, r) * kCountsPerMeasurement;
  const RangeMean m = averageOverRange(s, r);
  st.meanKnown = m.known;
  st.meanRounded = m.value;
  if (m.known) st.mean = static_cast<double>(st.counts) * 1e7 / (static_cast<double>(st.seconds) * s.sensitivity);
  completeStatistics(st, settings.levels);
  return st;
}

}  // namespace rad::viewer::reports
