#pragma once
// Why a file was not read, written or opened, typed; the texts library
// (files/texts/file_texts.h) puts it into words. Plain C++: no Qt.
#include <cerrno>
#include <cstddef>

#include "files/result.h"

namespace rad::files {

struct FileFault {
  enum class Kind {
    Missing,     // nothing there, also a dangling link (`error`: ENOENT or ENOTDIR)
    NotRegular,  // a folder, FIFO, device or socket, never opened or written (`mode`)
    System,      // the system refused or failed (`error`)
    TooLarge,    // longer than `limit` bytes (PastLimit::Refuse)
    Protected,   // the file being read (same device and inode): never written
    NoReader,    // a FIFO nobody reads
  };
  Kind kind = Kind::System;
  int error = 0;
  unsigned mode = 0;  // st_mode
  std::size_t limit = 0;
  bool operator==(const FileFault&) const = default;
};

// An errno: Missing for ENOENT and ENOTDIR, System otherwise.
inline FileFault systemFault(int err) {
  return {err == ENOENT || err == ENOTDIR ? FileFault::Kind::Missing : FileFault::Kind::System, err, 0, 0};
}
// A file of this kind (st_mode) where only a regular file will do.
inline FileFault kindFault(unsigned mode) { return {FileFault::Kind::NotRegular, 0, mode, 0}; }

// Done, or why not; a descriptor, or why none.
using Saved = Result<void, FileFault>;
using OpenedFile = Result<int, FileFault>;

}  // namespace rad::files
