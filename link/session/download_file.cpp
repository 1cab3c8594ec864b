/*
 * Takes a download into a partial file beside its destination and gives it the final name only at
 * the end, so a file already there keeps its content until then. The calls run create, write for
 * each arrival, close, takeName. create remembers which file it made and whether the destination
 * existed, and takeName checks both before it renames. The destructor only closes, so an
 * unfinished download stays under the partial name, where leftoverPartial can find it.
 * protectedTarget looks at the same two names beforehand.
 */
#include "link/session/download_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "files/safe_file.h"
#include "files/texts/file_texts.h"

namespace rad::link::session {

namespace {

// The partial file is the session's own: a link there is not followed (create refuses it).
std::optional<files::FileId> partialIdOf(const std::string& partial) {
  struct stat st {};
  if (::lstat(partial.c_str(), &st) != 0) return std::nullopt;
  return files::FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

}  // namespace

// Files are matched by device and inode, so a protected file is found under another name too. A
// path that cannot be resolved gives no hit; create reports its error.
std::optional<ProtectedHit> protectedTarget(const std::string& path, const ProtectedFiles& protect) {
  const files::Destination d = files::destinationOf(path);
  if (d.error != 0 || d.path.empty()) return std::nullopt;
  for (const std::string& companion : protect.companions)
    if (files::sameTarget(d.path, companion)) return ProtectedHit{path, true};
  const auto isProtected = [&](const std::optional<files::FileId>& id) {
    return id && std::find(protect.ids.begin(), protect.ids.end(), *id) != protect.ids.end();
  };
  if (isProtected(files::idOf(d.path))) return ProtectedHit{path};
  const std::string partial = d.path + kPartialSuffix;
  // create removes a regular file that has the partial name, so a protected one there must be
  // found first.
  if (isProtected(partialIdOf(partial))) return ProtectedHit{partial};
  return std::nullopt;
}

// An empty partial file does not count as a leftover, nor does a link or a folder of that name.
std::optional<Cut> leftoverPartial(const std::string& path) {
  const files::Destination d = files::destinationOf(path);
  if (d.error != 0 || d.path.empty()) return std::nullopt;
  const std::string partial = d.path + kPartialSuffix;
  struct stat st {};
  if (::lstat(partial.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return std::nullopt;
  return Cut{partial, static_cast<uint64_t>(st.st_size)};
}

DownloadFile::~DownloadFile() { close(); }

std::optional<NotCreated> DownloadFile::create(const std::string& path) {
  close();
  const files::Destination d = files::destinationOf(path);
  if (d.error != 0) return NotCreated{path, files::systemReason(d.error)};
  if (d.path.back() == '/') return NotCreated{path, files::systemReason(EISDIR)};
  struct stat st {};
  bool had = false;
  if (::stat(d.path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return NotCreated{path, files::kindReason(st.st_mode)};
    // The rename would need only the folder's permission; the file's own decides.
    if (::faccessat(AT_FDCWD, d.path.c_str(), W_OK, AT_EACCESS) != 0)
      return NotCreated{path, files::systemReason(errno)};
    had = true;
  } else if (errno != ENOENT) {
    // Only a missing file may pass as "nothing there"; any other failure leaves unknown what the
    // download would replace.
    return NotCreated{path, files::systemReason(errno)};
  }
  const std::string partial = d.path + kPartialSuffix;
  // lstat looks at the name itself, so a link is refused and not followed; a regular file is an
  // earlier leftover and makes room.
  if (::lstat(partial.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return NotCreated{partial, files::kindReason(st.st_mode)};
    if (::unlink(partial.c_str()) != 0 && errno != ENOENT) return NotCreated{partial, files::systemReason(errno)};
  }
  // O_EXCL makes the open fail if something took the name after the unlink, instead of writing
  // into it.
  const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    // Saved first, because close may change errno.
    const int err = errno;
    if (fd >= 0) ::close(fd);
    return NotCreated{partial, files::systemReason(err)};
  }
  fd_ = fd;
  given_ = path;
  final_ = d.path;
  partial_ = partial;
  named_ = false;
  hadFile_ = had;
  // Device and inode let takeName tell this file from another one put under the same name later.
  partialDev_ = st.st_dev;
  partialIno_ = st.st_ino;
  error_.clear();
  bytes_ = 0;
  return std::nullopt;
}

bool DownloadFile::write(const uint8_t* data, std::size_t n) {
  // Unbuffered: every arrival is in the file as soon as it is taken.
  if (const int err = files::writeAll(fd_, data, n)) {
    error_ = files::systemReason(err);
    return false;
  }
  bytes_ += n;
  return true;
}

bool DownloadFile::close() {
  // A repeated close gives the earlier outcome again, so the destructor may follow an explicit
  // close.
  if (fd_ < 0) return error_.empty();
  const int fd = fd_;
  fd_ = -1;
  // EINVAL and EROFS mean that this kind of file cannot be synced, which is no failure of the
  // download.
  if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) error_ = files::systemReason(errno);
  if (::close(fd) != 0 && error_.empty()) error_ = files::systemReason(errno);
  return error_.empty();
}

// Call after close: on an open file it returns nullopt without renaming, as it does when the name
// is already taken or nothing was created.
std::optional<NameKept> DownloadFile::takeName() {
  using Why = NameKept::Why;
  if (named_ || isOpen() || partial_.empty()) return std::nullopt;
  auto failed = [](int err) { return NameKept{Why::Failed, files::systemReason(err)}; };
  auto taken = [this] {
    named_ = true;
    return std::nullopt;
  };
  struct stat part {};
  if (::lstat(partial_.c_str(), &part) != 0) return failed(errno);
  if (!S_ISREG(part.st_mode) || part.st_dev != partialDev_ || part.st_ino != partialIno_)
    return NameKept{Why::Replaced};
  struct stat old {};
  if (::lstat(final_.c_str(), &old) != 0) {
    if (errno != ENOENT) return failed(errno);
    // Nothing there: nothing may be replaced either, should a file appear meanwhile.
    if (::renameat2(AT_FDCWD, partial_.c_str(), AT_FDCWD, final_.c_str(), RENAME_NOREPLACE) == 0) return taken();
    if (errno == EEXIST) return NameKept{Why::Appeared};
    // These two errors say that the no-replace rename is not supported; others end the attempt
    // here.
    if (errno != EINVAL && errno != ENOSYS) return failed(errno);
    // A file system without the no-replace rename: a hard link cannot replace either.
    if (::link(partial_.c_str(), final_.c_str()) == 0) {
      ::unlink(partial_.c_str());
      return taken();
    }
    if (errno == EEXIST) return NameKept{Why::Appeared};
    if (::rename(partial_.c_str(), final_.c_str()) != 0) return failed(errno);
    return taken();
  }
  // A rename would replace the link itself and not the file it points to.
  if (S_ISLNK(old.st_mode)) return NameKept{Why::Link};
  if (!S_ISREG(old.st_mode)) return NameKept{Why::NotAFile, files::kindReason(old.st_mode)};
  // An empty file that appeared since create may be replaced, one with content may not.
  if (old.st_size > 0 && !hadFile_) return NameKept{Why::Appeared};
  // Owner first: chown clears set-id bits, which the mode then restores.
  if (::geteuid() == 0 && ::chown(partial_.c_str(), old.st_uid, old.st_gid) != 0) return failed(errno);
  // Set before the rename, so the final name never shows the partial file's own mode.
  if (::chmod(partial_.c_str(), old.st_mode & 07777) != 0) return failed(errno);
  if (::rename(partial_.c_str(), final_.c_str()) != 0) return failed(errno);
  return taken();
}

}  // namespace rad::link::session
