#pragma once
// The archive's faults in words for people, in Russian: why it cannot be used, what
// check found, why a file is not added, and a finished download as the link programs
// tell of it. Plain C++: no Qt.
#include <cstdint>
#include <string>

#include "archive/core/archive.h"
#include "archive/core/archive_location.h"
#include "files/file_fault.h"

namespace rad::archive {

// A sentence, ending in a full stop unless the database's own text ends it.
std::string errorText(const ArchiveError& e);
// "файл 3: размер не совпадает", lower case, no full stop.
std::string problemText(const CheckProblem& p);
// Why a file is not added or written, lower case, no full stop: a protected file is
// the archive itself, one too large no instrument's file.
std::string fileReason(const files::FileFault& fault);
// A database that does not open: "Архив … не открывается: …".
std::string cannotOpenText(const std::string& where, const DbError& e);

// A finished download added to the archive: its result, or why not.
struct DownloadAdd {
  bool ok = false;
  AddResult result;
  std::string error;  // Russian, a sentence
  std::string where;  // the archive, fit to show
};
DownloadAdd addDownload(const ArchiveName& name, const std::string& path, const Provenance& provenance, int64_t now,
                        int busyTimeoutMs = 30000, const std::optional<DownloadAttempt>& attempt = std::nullopt);
// A download attempt without a file kept in the archive: empty, or why not (a sentence).
std::string keepAttempt(const ArchiveName& name, const DownloadAttempt& attempt, int busyTimeoutMs = 30000);

}  // namespace rad::archive
