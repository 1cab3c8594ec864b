#pragma once
// The alert rules over the status figures: what begins, what ends and what is new
// since the last run, judged against the state the archive keeps. The figures and the
// thresholds are the status's own (station_status.h), filled from the settings, so
// that `status` and `alerts` judge alike. Plain C++: no Qt, no texts for people: an
// event comes with its figures as JSON, the caller words it.
#include <map>
#include <vector>

#include "stations/core/alert_settings.h"
#include "stations/core/alert_store.h"
#include "stations/core/station_status.h"

namespace rad::stations {

// The rules' names, as the state, the events and the JSON keep them.
inline constexpr const char* kRuleLevel = "level";
inline constexpr const char* kRuleSilent = "silent";
inline constexpr const char* kRuleIdle = "idle";
inline constexpr const char* kRuleClock = "clock";
inline constexpr const char* kRuleFailed = "failed";
inline constexpr const char* kRuleConflict = "conflict";
inline constexpr const char* kRuleGap = "gap";
inline constexpr const char* kRuleArchive = "archive";  // the archive's own damage

// The status's input for these settings at `now`: its thresholds and levels.
StatusInput statusInput(const AlertSettings& settings, int64_t now, std::optional<uint16_t> instrument);

// The changes of one run: for each instrument's row and each rule that is on, the
// state it comes to and the event that brings (a begin, an end, a notice of what is
// new), the event's `json` its figures only. A level begins when its window's mean − U
// is above it and ends when mean + U is not (the protocol's verdicts); between the two,
// and without a mean, it stays as it was. Conflicts and gaps are announced once each,
// as a notice: what the status calls new at the first run, then what came since.
std::vector<AlertChange> judgeAlerts(const std::vector<InstrumentStatus>& rows, const AlertSettings& settings,
                                     const std::map<AlertStateKey, AlertState>& states, int64_t now);

}  // namespace rad::stations
