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
inline constexpr double kDefaultInstrumentUncertainty = 0.15;  // relative; the table's ± of every measurement
inline constexpr double kDefaultEroaFactor = 0.5;
// Every U is expanded with k = 2 (P ≈ 0.95 for a normal distribution).
inline constexpr double kCoverageFactor = 2.0;

// ЭРОА (equilibrium value) or ОА (volumetric activity).
enum class LevelKind { Eroa, Activity };
// A norm (норматив) is about the annual mean, so a period is judged against it only
// through an annual estimate; a control level is the lab's own and takes the period's value.
enum class LevelPurpose { Norm, ControlLevel };

struct ReferenceLevel {
  LevelKind kind = LevelKind::Eroa;
  double value = 0;  // Bq/m³
  LevelPurpose purpose = LevelPurpose::Norm;
  bool operator==(const ReferenceLevel&) const = default;
};

// The norms for the annual mean ЭРОА in dwellings: 100 Bq/m³ new, 200 Bq/m³ existing.
std::vector<ReferenceLevel> defaultReferenceLevels();

// What the lab's figure for the instrument is: an expanded uncertainty at P = 0.95
// (standard δ/2), or a limit of permissible error (uniform: standard δ/√3).
enum class InstrumentErrorKind { Expanded, PermissibleLimit };

// The lab's seasonal and variation coefficients: annual mean = seasonal × the period's
// value, with `variation` (relative standard) added to its uncertainty.
struct AnnualCoefficients {
  double seasonal = 1;
  double variation = 0;
  std::string source;
  bool operator==(const AnnualCoefficients&) const = default;
};

// The limits every way of setting the figures holds them to (radreport's options, the
// viewer's dialog, its settings file).
inline constexpr std::size_t kMaxReferenceLevels = 20;
inline constexpr std::size_t kMaxSourceLength = 200;  // letters of a source text
bool validLevelValue(double bqPerM3);                 // positive, finite
bool validEroaFactor(double f);                       // 0 < F <= 1
bool validFactorUncertainty(double u);                // 0 < U(F) <= 1
bool validInstrumentPercent(double percent);          // 0 < δ <= 100: no instrument is exact
bool validSeasonal(double k);                         // 0 < K <= 100
bool validVariationPercent(double percent);           // 0 … 100
// A relative uncertainty in percent as people type it: 0.15 gives 15, not 15.000000000000002.
double percentOf(double relative);

// A finite decimal number with a point, nothing around it: the one form every number
// is typed and stored in, whatever the locale.
std::optional<double> parseDecimal(std::string_view s);
// The shortest text parseDecimal reads back as the same number: "100", "0.5".
std::string decimalText(double v);

// The levels as people type and read them are in viewer/reports/text (parseReferenceLevels).

struct StatsSettings {
  double instrumentUncertainty = kDefaultInstrumentUncertainty;  // δприб, relative, as entered
  InstrumentErrorKind instrumentKind = InstrumentErrorKind::Expanded;
  std::string instrumentSource;  // empty: not given (the protocol says so)
  double eroaFactor = kDefaultEroaFactor;
  std::optional<double> eroaFactorUncertainty;  // U(F), expanded (k = 2), absolute; none: F taken as exact
  std::string eroaFactorSource;
  std::optional<AnnualCoefficients> annual;
  std::vector<ReferenceLevel> levels = defaultReferenceLevels();
  bool operator==(const StatsSettings&) const = default;
};

enum class Verdict {
  Conforms,      // value + U <= the level
  Exceeds,       // value − U > the level
  Undetermined,  // the level lies inside value ± U
  NotAssessed,   // a norm, and nothing turns the period into an annual mean
  NoValue,       // the range has no mean
};

// The rule in force: guarded acceptance with the guard band U. "Does not exceed"
// lets a value on the level conform.
Verdict verdictFor(double value, double expanded, double level);
// The verdict as machine readers take it: conforms, does_not_conform, undetermined,
// not_assessed, no_value.
const char* verdictCode(Verdict v);

// What the value judged against a level is.
enum class VerdictBasis {
  Period,  // the period's value (a control level, or a period that covers the year)
  Annual,  // the annual estimate from the lab's coefficients
  None,
};

// How long a measurement would decide an undetermined verdict, the mean staying as it is.
struct LongerMeasurement {
  int64_t counts = 0;  // N needed
  double seconds = 0;  // at the present rate of counts
};

struct LevelVerdict {
  ReferenceLevel level;
  VerdictBasis basis = VerdictBasis::None;
  double value = 0;     // what is judged: the mean, the ЭРОА, or its annual estimate
  double expanded = 0;  // U of that value
  Verdict verdict = Verdict::NoValue;
  // Only when counting statistics could decide: the parts that do not shrink with time
  // leave room between value and level.
  std::optional<LongerMeasurement> longer;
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
  int count = 0;  // measurements in the range
  // Damaged measurements inside the period: those of the range and those just before
  // it whose time its first good measurement measured.
  std::vector<int> damaged;
  std::vector<DamagedRun> gaps;    // the same, as runs
  std::vector<int> damagedBefore;  // those of `damaged` before range.first
  std::vector<int> damagedAtEnd;   // damaged after the range's last good one: counted in none
  // The period, from the good record its first good measurement starts at to the end of
  // its last good one; unknown when the range holds no good measurement.
  bool periodKnown = false;
  measurement::TimeRecord start, end;
  uint16_t startYear = 0, endYear = 0;
  int64_t seconds = 0;  // T of the averaging rule
  // The hook for a period the protocol shows to cover a year: its value then is the
  // annual mean. Nothing in a file's series sets it.
  bool coversYear = false;

  bool meanKnown = false;
  double mean = 0;             // N·10⁷ / (T·S), unrounded
  int64_t meanRounded = 0;     // as averaging shows it
  bool extremesKnown = false;  // false when every measurement is damaged
  int64_t min = 0, max = 0;
  int minAt = 0, maxAt = 0;  // first measurement holding each

  int64_t counts = 0;             // N: 128 for each measurement whose time is in T
  double countingRelative = 0;    // 1/√N, standard
  double countingExpanded = 0;    // 2/√N
  double instrumentRelative = 0;  // δприб as entered
  InstrumentErrorKind instrumentKind = InstrumentErrorKind::Expanded;
  std::string instrumentSource;
  double instrumentStandard = 0;  // δ/2 or δ/√3
  double expandedRelative = 0;    // 2·√(uприб² + 1/N)
  double expanded = 0;            // U of the mean, Bq/m³

  double eroaFactor = 0;
  std::optional<double> factorUncertainty;  // U(F) as entered
  std::string factorSource;
  double factorStandard = 0;  // U(F)/(2F); 0 when F is taken as exact
  double eroa = 0;
  double eroaExpandedRelative = 0;  // 2·√(uприб² + 1/N + u(F)²)
  double eroaExpanded = 0;

  std::optional<AnnualCoefficients> annual;
  double annualActivity = 0, annualActivityExpanded = 0;  // with the coefficients only
  double annualEroa = 0, annualEroaExpanded = 0;
  std::vector<LevelVerdict> verdicts;  // in the order of the settings' levels
};

// r must be rangeInside the series.
RangeStats rangeStatistics(const measurement::DecodedSeries& s, const MeasRange& r, const StatsSettings& settings = {});
// The verdicts again from the figures in `st`, for a caller that set st.coversYear.
void judgeLevels(RangeStats& st, const std::vector<ReferenceLevel>& levels);
// For statistics gathered otherwise (a period of the archive): the settings' figures,
// and, once count, counts, seconds and the mean are in, U, ЭРОА and the verdicts.
void setFigures(RangeStats& st, const StatsSettings& settings);
void completeStatistics(RangeStats& st, const std::vector<ReferenceLevel>& levels);

}  // namespace rad::viewer::reports
