#pragma once
// A file read whole up to a limit, for files that come from the user (settings, a
// measurement file, a memory image). Only a regular file (after symlinks) is opened, so
// a FIFO or device never blocks the caller, and no more than the limit is ever read.
// Plain C++: no Qt.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "files/safe_file.h"

namespace rad::files {

// Why a file was not read, typed; readFailureReason words it.
struct ReadFailure {
  enum class Kind {
    Missing,     // nothing there, also a dangling link (`error`: ENOENT or ENOTDIR)
    NotRegular,  // a folder, FIFO, device or socket, never opened (`mode`)
    System,      // the system refused or failed (`error`)
    TooLarge,    // longer than `limit` bytes (PastLimit::Refuse)
  };
  Kind kind = Kind::System;
  int error = 0;
  unsigned mode = 0;
  std::size_t limit = 0;
  bool operator==(const ReadFailure&) const = default;
};

// Russian, lower case, no full stop, as systemReason.
std::string readFailureReason(const ReadFailure& failure);

// What a file longer than the limit gives: a failure, or its first `limit` bytes.
enum class PastLimit { Refuse, Cut };

struct FileBytes {
  std::string bytes;                   // at most the limit; empty on failure
  std::optional<ReadFailure> failure;  // none: read
  FileId id;                           // the file that was read
  uint64_t size = 0;                   // its size as the system states it
  bool cut = false;                    // PastLimit::Cut and the file goes on past the limit
  bool ok() const { return !failure; }
};

FileBytes readFile(const std::string& path, std::size_t limit, PastLimit past = PastLimit::Refuse);

// The descriptor (O_RDONLY, O_NONBLOCK) of a regular file, or why there is none.
struct OpenedForReading {
  int fd = -1;
  std::optional<ReadFailure> failure;
};
OpenedForReading openRegularFile(const std::string& path);

}  // namespace rad::files
