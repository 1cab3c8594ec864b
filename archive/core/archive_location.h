#pragma once
// Where the archive is and how a program opens it: radarchive, radlink and radcomm
// name it by one rule and add a finished download the same way. Plain C++: no Qt.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "archive/core/archive.h"
#include "files/safe_file.h"

namespace rad::archive {

struct ArchiveName {
  std::string name;        // a file path (SQLite) or a PostgreSQL connection string
  bool isDefault = false;  // neither --db nor RADON_ARCHIVE: the folder is made on first use
};

// `--db` when given, then RADON_ARCHIVE, then $XDG_DATA_HOME/radon/archive.sqlite.
ArchiveName archiveName(const std::string& dbOption);

// Opens (and on first use creates) the archive. A SQLite archive must be a regular
// file after links, or nothing yet; `id` then names it, so that nothing reads or
// writes it as another file. Throws ArchiveError or DbError. A reader passes
// `mayCreate` false: a missing archive is then an error, and nothing is created.
std::unique_ptr<Archive> openArchive(const ArchiveName& name, std::optional<files::FileId>& id,
                                     int busyTimeoutMs = 30000, bool mayCreate = true);

// A file to add, read by the read rules (no FIFO, no device, nothing blocks, no more
// than kMaxFileSize); `refusal` says why not, in Russian.
std::string readArchivable(const std::string& path, std::string& refusal);

// A finished download added to the archive: its result, or why not (Russian).
struct DownloadAdd {
  bool ok = false;
  AddResult result;
  std::string error;
  std::string where;  // the archive, fit to show
};
DownloadAdd addDownload(const ArchiveName& name, const std::string& path, const Provenance& provenance, int64_t now,
                        int busyTimeoutMs = 30000);

}  // namespace rad::archive
