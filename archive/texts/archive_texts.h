#pragma once
// The archive's faults in words for people, in Russian: why it cannot be used, what
// check found, why a file is not added, and a finished download as the link programs
// tell of it. Plain C++: no Qt.
#include <cstdint>
#include <string>
#include <string_view>

#include "archive/core/archive.h"
#include "archive/core/archive_location.h"
#include "files/file_fault.h"

namespace rad::archive {

// The line that may end a text of the database's failure: the library's own words
// (English), after a Russian lead that says what happened and what to do.
inline constexpr std::string_view kDetailLine = "\nПодробности: ";

// Sentences, then the detail line when the database had words of its own.
std::string errorText(const ArchiveError& e);
// "файл 3: размер не совпадает", lower case, no full stop.
std::string problemText(const CheckProblem& p);
// Why a file is not added or written, lower case, no full stop: a protected file is
// the archive itself, one too large no instrument's file.
std::string fileReason(const files::FileFault& fault);
// A database that does not open, worded as errorText.
std::string cannotOpenText(const std::string& where, const DbError& e);
// Such a text without its detail line (a status panel has room for one line), and
// the detail line alone (empty when there is none).
std::string withoutDetail(const std::string& text);
std::string detailOf(const std::string& text);

// A finished download added to the archive: its result, or why not.
struct DownloadAdd {
  bool ok = false;
  AddResult result;
  std::string error;  // Russian, sentences and perhaps the detail line
  std::string where;  // the archive, fit to show
};
DownloadAdd addDownload(const ArchiveName& name, const std::string& path, const Provenance& provenance, int64_t now,
                        int busyTimeoutMs = 30000, const std::optional<DownloadAttempt>& attempt = std::nullopt);
// A download attempt without a file kept in the archive: empty, or why not (a sentence).
std::string keepAttempt(const ArchiveName& name, const DownloadAttempt& attempt, int busyTimeoutMs = 30000);

}  // namespace rad::archive
