#pragma once
// Where a download's bytes go, checked before the port is opened: FILE.partial first,
// renamed to FILE by the session (session::DownloadFile) only once the stream ended
// as it should. FILE follows the save rules (safe_file.h): a link is followed, a
// folder, FIFO or device is refused, a file the user may not write is not replaced.
// Plain C++: no Qt.
#include <string>

#include "files/safe_file.h"
#include "link/session/download_file.h"

namespace rad::programs::radlink {

using link::session::kPartialSuffix;
using link::session::ProtectedFiles;

struct DownloadTarget {
  std::string named;    // as given
  std::string final;    // after symlinks: the file the finished download becomes
  std::string partial;  // beside `final`, so that the rename stays in one folder
};

// A target, or why not: `status` is kExitUsage (standard output, an existing non-empty
// file without --force, the archive) or kExitFile (a folder, FIFO or device, a file or
// folder the user may not write).
struct TargetCheck {
  DownloadTarget target;
  int status = 0;
  std::string refusal;  // Russian, when status != 0
};

// Before the port is opened; changes nothing. An empty file may be replaced, a
// non-empty one (FILE, or FILE.partial of an earlier run) only with `force`.
// `protect`: the archive and the names SQLite keeps beside it (session::protectedTarget).
TargetCheck checkDownloadTarget(const std::string& file, bool force, const ProtectedFiles& protect = {});

// Right before the download, once the session stands: checks the partial file again
// and removes one an earlier run left, so that the download starts a file of its own
// (never one that shares its data with another name). Empty, or why not.
std::string clearOldPartial(const DownloadTarget& target, bool force, const ProtectedFiles& protect = {});

}  // namespace rad::programs::radlink
