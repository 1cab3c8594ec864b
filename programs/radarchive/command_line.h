#pragma once
// radarchive's command line. Plain C++: no Qt.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "output/csv_writer.h"
#include "programs/radreport/protocol_options.h"
#include "viewer/reports/core/range_stats.h"

namespace rad::programs::radarchive {

enum class Command {
  Help,
  Version,
  Init,
  Add,
  List,
  Measurements,
  Gaps,
  Files,
  Attempts,
  Conflicts,
  Extract,
  Check,
  Push,
  Ingest,
  Status,
  Zone,
  Metrics,
  Alerts,
  Publish
};

// Exit statuses, for scripts.
inline constexpr int kExitOk = 0;
inline constexpr int kExitUsage = 1;
inline constexpr int kExitArchive = 2;   // the archive cannot be opened or used
inline constexpr int kExitFile = 3;      // a file to add cannot be read (the others are added)
inline constexpr int kExitCheck = 4;     // check found faults
inline constexpr int kExitConflict = 5;  // everything added, but downloads disagree
inline constexpr int kExitOutput = 6;    // an output file cannot be written

// --instrument N: the archive has neither a measurement nor a file of N (also
// zone --station S of a station it does not know).
inline constexpr int kExitNoInstrument = 7;

// status: a row in alarm (тревога); else a row that needs attention (внимание).
inline constexpr int kExitAlarm = 8;
inline constexpr int kExitAttention = 9;

// publish: the broker could not be reached (no answer, a closed port, TLS); it refused
// the connection (name, password, rights); the connection broke or acknowledgements
// stopped midway. Nothing unacknowledged is marked: the next run sends it.
inline constexpr int kExitBrokerUnreachable = 11;
inline constexpr int kExitBrokerRefused = 12;
inline constexpr int kExitBrokerLost = 13;

// publish --mqtt: where and what.
struct PublishOptions {
  std::string uri;  // mqtt://HOST[:PORT] or mqtts://…, never a password
  std::optional<int64_t> sinceCode;
  std::string credentials;  // the file of user and password (mode 0600)
  std::string caFile, certFile, keyFile;
  std::string prefix = "radon";
  std::string discoveryPrefix = "homeassistant";
  std::string station;  // empty: the host's name
  int64_t expireAfterS = 3 * 3600;
  int64_t timeoutS = 13;
};

struct CliOptions {
  Command command = Command::Help;
  std::string commandName;
  std::string db;  // empty: RADON_ARCHIVE, then the default file
  bool json = false;
  std::vector<std::string> paths;  // add: files and folders; extract: OUT
  std::optional<uint16_t> instrument;
  std::optional<int64_t> fromCode, toCode;
  std::string csvOut;
  output::CsvStyle csvStyle = output::CsvStyle::Plain;  // --csv-dialect
  // measurements: the period's graph (PNG, SVG or PDF by the suffix) and text report,
  // drawn and written as the viewer does.
  std::string plotOut, reportOut;
  // measurements --protocol: the period's measurement protocol (PDF), with radreport's
  // --field and --settings.
  std::string protocolOut;
  radreport::ProtocolRequest protocol;
  int64_t longerThanS = 0;
  int64_t fileId = 0;
  std::string pushTo;
  // init: roles to give a station's rights (read, hand in) and a viewer's (read).
  std::optional<std::string> grantStation, grantViewer;
  bool follow = false;  // ingest: keep waiting for what comes in
  // metrics: the textfile to replace (empty: standard output); the backfill instead.
  std::string textfile;
  bool openMetrics = false;
  // status --levels: the levels the means are judged against; none given: the defaults.
  std::optional<std::vector<viewer::reports::ReferenceLevel>> statusLevels;
  // zone --station S ZONE: the clock zone of station S's instruments (else: list them).
  std::optional<std::string> station, zone;
  PublishOptions publish;
};

struct ParseResult {
  CliOptions options;
  std::string error;  // not empty: wrong use, in Russian
};

ParseResult parseCommandLine(const std::vector<std::string>& args);  // without the program name

// "3600", "90s", "45m", "2h", "1d" → seconds; nullopt when malformed or negative.
std::optional<int64_t> parseDuration(const std::string& text);

std::string usageText();  // --help

}  // namespace rad::programs::radarchive
