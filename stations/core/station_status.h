#pragma once
// The network at a glance: for every instrument the archive knows, what its download
// attempts, measurements and clock offsets say at a given moment, judged into one
// state. Read in a few grouped queries whatever the number of instruments; the means
// and verdicts are the protocol's (viewer/reports/core). Plain C++: no Qt, no texts.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive/core/archive.h"
#include "viewer/reports/core/period_stats.h"
#include "viewer/reports/core/range_stats.h"

namespace rad::stations {

// What the state rules compare with; the alert settings fill the same figures.
struct StatusThresholds {
  int64_t silentHours = 26;       // no download attempt for longer: alarm
  int64_t idleHours = 48;         // no new measurement for longer: attention
  int64_t clockOffsetS = 60;      // |last offset| beyond: attention
  double clockDriftSPerDay = 2;   // |fitted drift| beyond: attention
  int failedInARow = 3;           // this many failed or incomplete downloads in a row: alarm
  int64_t gapS = 6 * 3600;        // a gap between measurements in the last 30 days longer than this: attention
  int64_t newConflictHours = 24;  // a conflict is new while its file came in no longer ago
  // Download attempts are read this far back: the clock fit and the failed run see no further.
  int64_t attemptDays = 90;
};

// A clock set by hand or by the link program shows as a jump of the offset back to
// about zero: a recorded offset within kClockSetNearS of zero after one at least
// kClockSetJumpS further from it.
inline constexpr int64_t kClockSetNearS = 2;
inline constexpr int64_t kClockSetJumpS = 3;

inline constexpr int64_t kDaySeconds = 86400;
inline constexpr int64_t kMonthDays = 30;

struct StatusInput {
  int64_t now = 0;                     // Unix seconds, the computer's clock
  std::optional<int64_t> zoneOffsetS;  // the computer's local time minus UTC at `now`; nullopt: its own zone's
  // The levels (and the instrument's figures) the means are judged with. Every level is
  // judged as a control level: the window's own mean, never an annual estimate.
  viewer::reports::StatsSettings stats;
  StatusThresholds thresholds;
  std::optional<uint16_t> instrument;  // one instrument; nullopt: every one
};

enum class State { Normal, NoData, Attention, Alarm };  // in rising order of concern

// Why a row is not normal; each rule gives one.
enum class Reason {
  Silent,             // alarm: the last attempt is older than silentHours (or there is none in attemptDays)
  FailedRun,          // alarm: failedInARow failed or incomplete attempts, the last one among them
  LevelExceeded,      // alarm: a mean of 24 h or 30 d exceeds a level (mean − U above it)
  Idle,               // attention: attempts come, but none brought new data for idleHours
  MeasurementsOld,    // attention: the last measurement ended more than idleHours ago
  ClockOffset,        // attention: the last offset is beyond clockOffsetS
  ClockDrift,         // attention: the fitted drift is beyond clockDriftSPerDay
  Gap,                // attention: a gap in the last 30 days longer than gapS
  NewConflicts,       // attention: conflicts whose file came in within newConflictHours
  LevelUndetermined,  // attention: a level lies inside a mean ± U
};
State stateOf(Reason reason);

// The names scripts and metrics see, never shown to people.
std::string stateName(State s);    // "normal", "attention", "alarm", "no_data"
std::string reasonName(Reason r);  // "silent", "failed_run", …

struct AttemptFigures {
  int64_t at = 0;  // Unix seconds, the station's clock
  archive::DownloadAttempt::Result result = archive::DownloadAttempt::Result::Failed;
  int exitStatus = 0;
  std::string port;
};

struct ClockFigures {
  std::optional<int64_t> offsetS;   // the last recorded offset (instrument minus computer)
  std::optional<int64_t> offsetAt;  // Unix seconds of the attempt that recorded it
  // Least squares over the offsets since the clock was last set (within attemptDays);
  // none with fewer than two offsets or all at one time.
  std::optional<double> driftSPerDay;
  int fitted = 0;  // offsets the fit used
  // The inferred setting lies between these attempts (Unix seconds); none seen: nullopt.
  std::optional<int64_t> setAfter, setBy;
};

struct GapFigures {
  // Uncovered spans of the last 30 days longer than gapS, in the instrument's seconds
  // since 2000, from the window's first measurement on; the last one reaches to now
  // when the measurements stop short of it.
  std::vector<viewer::reports::TimeSpan> spans;
  int64_t longestS = 0;               // of every uncovered span of the last 30 days (the open one included)
  std::optional<int64_t> sinceLastS;  // from the last measurement's end to now
};

// A mean with the protocol's rule: time-weighted over the window's measurements,
// copies of disagreeing downloads left out, U with k = 2, a verdict per level.
struct MeanFigures {
  int measurements = 0;
  bool known = false;
  double mean = 0, expanded = 0;  // ОА, Bq/m³
  double eroa = 0, eroaExpanded = 0;
  double coverage = 0;                                  // share of the window covered
  std::vector<viewer::reports::LevelVerdict> verdicts;  // in the order of the input's levels
};

struct InstrumentStatus {
  uint16_t instrument = 0;
  std::optional<std::string> station;  // the role that handed in its last attempt or file
  std::optional<AttemptFigures> lastAttempt;
  std::optional<int64_t> lastAttemptAgeS;
  std::optional<int64_t> lastNewDataAt;  // Unix seconds of the last attempt that brought new data
  int failedInARow = 0;                  // failed or incomplete attempts up to the last one
  std::optional<int64_t> lastEndS;       // the last measurement's end, instrument's seconds since 2000
  std::optional<int64_t> lastEndAgeS;    // how long before now (the instrument's clock read at now)
  ClockFigures clock;
  GapFigures gaps;
  int64_t conflicts = 0, newConflicts = 0;
  MeanFigures day, month;  // the last 24 hours, the last 30 days
  State state = State::Normal;
  std::vector<Reason> reasons;  // by the order of Reason
};

// The instrument's clock at `now`: the computer's local time as seconds since 2000,
// plus the last offset.
int64_t instrumentNow(const StatusInput& input, std::optional<int64_t> offsetS);

// The least squares slope of (Unix seconds, offset) in seconds per day; none with
// fewer than two points or all at one time.
std::optional<double> fittedDrift(const std::vector<std::pair<int64_t, int64_t>>& points);

// Every instrument the archive knows (or input.instrument alone, when known), worst
// first, then by number.
std::vector<InstrumentStatus> stationStatus(archive::Archive& archive, const StatusInput& input);

// The worst state of the rows; NoData for none.
State worstState(const std::vector<InstrumentStatus>& rows);

}  // namespace rad::stations
