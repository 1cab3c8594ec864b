#pragma once
// radarchive alerts: the rules of the alert settings file judged over the status of
// every instrument, each begin and end recorded once in the archive and delivered.
#include <cstdint>
#include <string>

#include "archive/core/archive_location.h"
#include "programs/radarchive/command_outcome.h"
#include "stations/core/alert_settings.h"

namespace rad::programs::radarchive {

// An alert is in force (begun, not ended) after the run, as status's alarm.
inline constexpr int kExitAlertsActive = kExitAlarm;
// A delivery failed: it waits in the archive for the next run.
inline constexpr int kExitUndelivered = 10;

// The alert settings file: --settings, else $XDG_CONFIG_HOME/radon/alerts.ini, which may
// be missing (the defaults, `fromFile` false); `error` not empty: refused, in Russian.
struct AlertSettingsFile {
  stations::AlertSettings settings;
  std::string path;
  bool fromFile = false;
  std::string error;
};
AlertSettingsFile readAlertSettingsFile(const CliOptions& o);

// At `now` (Unix seconds, this computer's clock). Opens the archive itself: a damaged
// one is reported as an alert of its own.
CommandOutcome runAlerts(const archive::ArchiveName& named, const CliOptions& o, int64_t now);

}  // namespace rad::programs::radarchive
