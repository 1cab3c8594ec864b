#pragma once
// Saves and reads for paths that come from the user: a path may be a symlink, a
// device, a FIFO, a directory or the very file being read. Plain C++: no Qt.
//
// The save rules, shared by every program:
// - a symlink is followed: the file it points to gets the content, the link stays;
//   a dangling link creates the file it names;
// - an existing character device or FIFO is written directly, never replaced (a FIFO
//   nobody reads is refused at once instead of blocking);
// - a regular file is replaced atomically (written beside it, then renamed), keeping
//   its permission bits and, when root saves, its owner and group; a file the user
//   may not write is refused, never replaced; one in a folder the user may not write
//   is rewritten in place, never left shorter than before when the new content does
//   not fit;
// - a name of this process's own descriptor (/dev/stdout, /dev/fd/N, /proc/self/fd/N)
//   is written to that descriptor, whatever it is;
// - a directory, socket, block device or other kind is refused;
// - a protected file (the one being read: same device and inode) is never written.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "files/file_fault.h"

namespace rad::files {

// Which file a path or descriptor reaches: device and inode.
struct FileId {
  uint64_t dev = 0;
  uint64_t ino = 0;
  bool operator==(const FileId&) const = default;
};
// After symlinks; nullopt when nothing is there.
std::optional<FileId> idOf(const std::string& path);
std::optional<FileId> idOf(int fd);

// Where a save to `path` lands: the path after its symlinks (a dangling link gives the
// file it names), or this process's descriptor that the path names (ownFd >= 0);
// `error` is an errno when the links cannot be followed.
struct Destination {
  std::string path;
  int ownFd = -1;
  int error = 0;
};
Destination destinationOf(const std::string& path);

// Writes `bytes` as the whole new content of `path` under the save rules.
Saved saveFile(const std::string& path, std::string_view bytes, std::span<const FileId> protect = {});

// Writes `bytes` as the whole new content of a file another program reads by its name
// at any moment (a collector's folder): always written beside it and renamed over it,
// so that a reader finds the old file or the new one, whole; never written in place
// and never through a symlink (a link at `path` is itself replaced, whatever it names).
// A regular file the user may not write is refused, anything but a regular file or a
// link too.
Saved replaceFile(const std::string& path, std::string_view bytes);

// A file opened for writing as data arrives (a download): the path must end, after
// symlinks, at a regular file or at nothing; the file is created or emptied in place.
// No FIFO, no device: a stream of instrument data belongs in a file.
OpenedFile openStreamTarget(const std::string& path, std::span<const FileId> protect = {});

// A file to add to (a log): after symlinks a regular file, or nothing and then created;
// never emptied.
OpenedFile openForAppending(const std::string& path);

// Whether two output paths reach the same file (existing: same inode; not yet
// existing: the same name in the same folder).
bool sameTarget(const std::string& a, const std::string& b);
// Whether `path` reaches the file open as this process's descriptor `fd`: by naming
// the descriptor (/dev/stdout for 1) or as the same file.
bool reachesDescriptor(const std::string& path, int fd);

// Writes all of `data` to `fd`; 0 or the errno of the failure. A closed pipe gives
// EPIPE and never raises SIGPIPE, a file-size limit EFBIG and never SIGXFSZ.
int writeAll(int fd, const void* data, std::size_t n);

}  // namespace rad::files
