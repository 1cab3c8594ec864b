#pragma once
// A finished download handed to the archive, as radcomm and radlink hand it once its
// file is closed: where it came from, when, how far the instrument's clock was off and
// whether it is whole. The words for what the archive made of it are in link/texts
// (archive_texts). Plain C++: no Qt.
#include <cstdint>
#include <optional>
#include <string>

#include "archive/texts/archive_texts.h"
#include "link/session/download_file.h"

namespace rad::link::host {

struct DownloadSource {
  std::string port;                      // the serial device, else the name the user gave
  std::optional<int64_t> clockOffsetS;   // the instrument's clock minus the computer's; nullopt: not read
  std::optional<uint16_t> instrument{};  // as the instrument said, for an attempt without a file
};

// `archive`: the archive asked for (radlink's --db), empty for RADON_ARCHIVE or the
// default (archive::archiveName). `complete`: the stream ended as it should; otherwise
// the file is kept as a file marked incomplete, without measurements. `busyTimeoutMs`:
// how long another writer holding the archive is waited for. The download attempt is
// kept with it.
archive::DownloadAdd archiveDownload(const std::string& archive, const std::string& path, bool complete,
                                     const DownloadSource& source, int busyTimeoutMs = 30000);

// A download that brought no file to add: `exitStatus` 0 for an empty memory, else the
// failure's. Empty, or why it could not be kept (a sentence).
std::string archiveAttempt(const std::string& archive, const DownloadSource& source, int exitStatus,
                           int busyTimeoutMs = 30000);

// What no download may become: the archive named as for archiveDownload, where it is
// now (a SQLite file; nothing for PostgreSQL), and the files SQLite keeps beside it.
session::ProtectedFiles archiveFiles(const std::string& archive);

}  // namespace rad::link::host
