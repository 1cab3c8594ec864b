#pragma once
// What the viewer needs to show a period of the archive: the archive opened for
// reading only (never created, a server that does not answer given up on), its
// instruments, and one instrument's measurements over the period as one series.
// Plain C++: no Qt.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/core/archive.h"
#include "files/safe_file.h"
#include "measurement/history.h"
#include "viewer/archive/core/history_load.h"

namespace rad::viewer::archive {

// Another program writing the SQLite archive keeps the window waiting no longer.
inline constexpr int kBusyTimeoutMs = 1000;

struct ArchiveAccess {
  std::unique_ptr<rad::archive::Archive> archive;  // null when it could not be opened
  std::optional<files::FileId> id;                 // the SQLite file: never a save target
  std::string where;                               // the archive, fit to show
  std::string error;                               // why not, in Russian
};
// `name` empty: the default archive, as radarchive finds it.
ArchiveAccess openForReading(const std::string& name);

struct InstrumentList {
  std::string where;
  std::vector<rad::archive::InstrumentSummary> instruments;  // those with measurements
  std::string error;
};
InstrumentList listInstruments(const std::string& name);

struct HistoryRequest {
  std::string archive;  // empty: the default one
  uint16_t instrument = 0;
  PeriodChoice period;
};

struct HistoryView {
  std::string error;                  // empty when it opened
  measurement::DecodedSeries series;  // titled
  std::string title;
  std::optional<files::FileId> archiveId;
  std::string where;
};
// Unknown instrument and a period without measurements are errors, as an archive
// that cannot be opened is.
HistoryView loadHistoryView(const HistoryRequest& request);

// The code of a day's first second; nullopt for no such day. A period picked as two
// days runs from the start of the first to the end of the second.
std::optional<int64_t> dayStartCode(int year, int month, int day);
std::optional<int64_t> dayAfterCode(int year, int month, int day);

}  // namespace rad::viewer::archive
