#pragma once
// Where the archive is and how a program opens it: radarchive, radlink and radcomm
// name it by one rule and add a finished download the same way. Plain C++: no Qt.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "archive/core/archive.h"
#include "files/result.h"
#include "files/safe_file.h"

namespace rad::archive {

struct ArchiveName {
  std::string name;  // a file path (SQLite) or a PostgreSQL connection string
  NameOrigin origin = NameOrigin::Option;
  // Neither --db nor RADON_ARCHIVE: the folder is made on first use.
  bool isDefault() const { return origin == NameOrigin::Default; }
};

// `--db` when given, then RADON_ARCHIVE, then $XDG_DATA_HOME/radon/archive.sqlite.
ArchiveName archiveName(const std::string& dbOption);

// Opens (and on first use creates) the archive. A SQLite archive must be a regular
// file after links, or nothing yet; `id` then names it, so that nothing reads or
// writes it as another file. Throws ArchiveError or DbError. A reader passes
// `mayCreate` false: a missing archive is then an error, nothing is created, and a
// SQLite archive is opened read-only (a file or folder the user may not write). A
// PostgreSQL archive is created or upgraded only by `init` (its owner's), which passes
// `initPostgres`.
std::unique_ptr<Archive> openArchive(const ArchiveName& name, std::optional<files::FileId>& id,
                                     int busyTimeoutMs = 30000, bool mayCreate = true, bool initPostgres = false);

// A file to add, read by the read rules (no FIFO, no device, nothing blocks, no more
// than kMaxFileSize), or why not.
files::Result<std::string, files::FileFault> readArchivable(const std::string& path);

// The files SQLite keeps beside a SQLite archive ("-wal", "-shm", "-journal"), by the
// name given and by the name after links, where it keeps them: no output may become one
// of them, as none may become the archive. None for PostgreSQL.
std::vector<std::string> companionFiles(const ArchiveName& name);

// The archive's name fit to show: no password, no control characters.
std::string shownName(const ArchiveName& name);

// Why a finished download is not in the archive: the archive refused or failed, the
// database would not open, or the file was not read (Protected: it is the archive).
using DownloadFault = std::variant<ArchiveError, DbError, files::FileFault>;

// A finished download added to the archive: its result, or why not (archive/texts
// words it with the archive's name: addDownload there). `attempt`, when given, is kept
// too, with what the add made of the file (its result, instrument and hash).
files::Result<AddResult, DownloadFault> addDownloadFile(const ArchiveName& name, const std::string& path,
                                                        const Provenance& provenance, int64_t now,
                                                        int busyTimeoutMs = 30000,
                                                        const std::optional<DownloadAttempt>& attempt = std::nullopt);

// A download attempt that brought no file to add (nothing in the memory, or a failure),
// kept in the archive, which is made on first use as for a download; why not, when not.
std::optional<DownloadFault> keepDownloadAttempt(const ArchiveName& name, const DownloadAttempt& attempt,
                                                 int busyTimeoutMs = 30000);

}  // namespace rad::archive
