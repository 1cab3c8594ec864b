#pragma once
// A file read whole up to a limit, for files that come from the user (settings, a
// measurement file, a memory image). Only a regular file (after symlinks) is opened, so
// a FIFO or device never blocks the caller, and no more than the limit is ever read.
// Plain C++: no Qt.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "files/file_fault.h"
#include "files/safe_file.h"

namespace rad::files {

// What a file longer than the limit gives: a failure, or its first `limit` bytes.
enum class PastLimit { Refuse, Cut };

struct FileBytes {
  std::string bytes;                 // at most the limit; empty on failure
  std::optional<FileFault> failure;  // none: read
  FileId id;                         // the file that was read
  uint64_t size = 0;                 // its size as the system states it
  bool cut = false;                  // PastLimit::Cut and the file goes on past the limit
  bool ok() const { return !failure; }
};

FileBytes readFile(const std::string& path, std::size_t limit, PastLimit past = PastLimit::Refuse);

// Opens a file for reading (O_RDONLY, O_NONBLOCK) only when it is, after symlinks, a
// regular file; a FIFO, device, socket or directory is refused at once (nothing blocks).
OpenedFile openForReading(const std::string& path);

}  // namespace rad::files
