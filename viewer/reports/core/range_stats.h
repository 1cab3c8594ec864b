#pragma once
// The statistics of a measurement range: count, period, mean with its expanded
// uncertainty, ЭРОА and the verdict against reference levels. Plain C++: no Qt;
// results are typed, the words for people are made where they are shown.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "measurement/decode.h"
#include "viewer/reports/core/range.h"

namespace rad::viewer::reports {

// One measurement ends after this many counts of the detector (the 1.28·10⁹ of the
// activity formula is 128 counts in its units).
inline constexpr int64_t kCountsPerMeasurement = 128;
inline constexpr double kDefaultInstrumentUncertainty = 0.15;  // relative, expanded
inline constexpr double kDefaultEroaFactor = 0.5;
inline constexpr double kCoverageFactor = 2.0;

// ЭРОА (equilibrium value) or ОА (volumetric activity).
enum class LevelKind { Eroa, Activity };

struct ReferenceLevel {
  LevelKind kind = LevelKind::Eroa;
  double value = 0;  // Bq/m³
  bool operator==(const ReferenceLevel&) const = default;
};

// ЭРОА 100 and 200 Bq/m³: new and existing dwellings.
std::vector<ReferenceLevel> defaultReferenceLevels();

// The limits every way of setting the figures holds them to (radreport's options, the
// viewer's dialog, its settings file).
inline constexpr std::size_t kMaxReferenceLevels = 20;
bool validLevelValue(double bqPerM3);         // positive, finite
bool validEroaFactor(double f);               // 0 < F <= 1
bool validInstrumentPercent(double percent);  // 0 … 100
// A relative uncertainty in percent as people type it: 0.15 gives 15, not 15.000000000000002.
double percentOf(double relative);

// A finite decimal number with a point, nothing around it: the one form every number
// is typed and stored in, whatever the locale.
std::optional<double> parseDecimal(std::string_view s);
// The shortest text parseDecimal reads back as the same number: "100", "0.5".
std::string decimalText(double v);

// The levels as people type and read them are in viewer/reports/text (parseReferenceLevels).

struct StatsSettings {
  double instrumentUncertainty = kDefaultInstrumentUncertainty;
  double eroaFactor = kDefaultEroaFactor;
  std::vector<ReferenceLevel> levels = defaultReferenceLevels();
  bool operator==(const StatsSettings&) const = default;
};

enum class Verdict {
  Below,         // value + U below the level
  Above,         // value − U above the level
  Undetermined,  // the level lies inside value ± U
  NoValue,       // the range has no mean
};

// The rule itself: strict comparisons, so a level on the interval's edge is undetermined.
Verdict verdictFor(double value, double expanded, double level);

struct LevelVerdict {
  ReferenceLevel level;
  double value = 0;     // the mean or the ЭРОА, as the level's kind asks
  double expanded = 0;  // U of that value
  Verdict verdict = Verdict::NoValue;
  // Undetermined while the counting part outweighs the instrument's: more counts decide.
  bool longerMeasurementDecides = false;
};

// A run of damaged measurements (no activity): the time they cover is measured
// only by the good measurement after them.
struct DamagedRun {
  int first = 0;
  int last = 0;
  bool operator==(const DamagedRun&) const = default;
};

struct RangeStats {
  MeasRange range;
  int count = 0;
  std::vector<int> damaged;      // numbers of measurements without activity
  std::vector<DamagedRun> gaps;  // the same, as runs
  // The period: the start record of the first measurement and the end record of the last.
  measurement::TimeRecord start, end;
  uint16_t startYear = 0, endYear = 0;
  int64_t seconds = 0;  // T of the averaging rule

  bool meanKnown = false;
  double mean = 0;             // n·1.28·10⁹ / (T·S), unrounded
  int64_t meanRounded = 0;     // as averaging shows it
  bool extremesKnown = false;  // false when every measurement is damaged
  int64_t min = 0, max = 0;
  int minAt = 0, maxAt = 0;  // first measurement holding each

  int64_t counts = 0;             // n × 128
  double countingRelative = 0;    // 1/√counts, standard
  double countingExpanded = 0;    // 2/√counts
  double instrumentRelative = 0;  // expanded, as set
  double expandedRelative = 0;    // √(instrument² + counting²)
  double expanded = 0;            // U of the mean, Bq/m³

  double eroaFactor = 0;
  double eroa = 0;
  double eroaExpanded = 0;
  std::vector<LevelVerdict> verdicts;  // in the order of the settings' levels
};

// r must be rangeInside the series.
RangeStats rangeStatistics(const measurement::DecodedSeries& s, const MeasRange& r, const StatsSettings& settings = {});

}  // namespace rad::viewer::reports
