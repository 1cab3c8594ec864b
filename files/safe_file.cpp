#include "safe_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>

#include "system_reason.h"

namespace rad::files {

namespace {

Outcome usageError(std::string reason) { return {false, std::move(reason)}; }
Outcome failErrno(int err) { return usageError(systemReason(err)); }

FileId idFrom(const struct stat& st) { return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)}; }

bool isProtected(const struct stat& st, std::span<const FileId> protect) {
  return std::find(protect.begin(), protect.end(), idFrom(st)) != protect.end();
}

const char* kindReason(mode_t mode) {
  if (S_ISDIR(mode)) return kReasonDirectory;
  if (S_ISFIFO(mode)) return kReasonFifo;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return kReasonDevice;
  if (S_ISSOCK(mode)) return kReasonSocket;
  return kReasonOtherKind;
}

std::string directoryOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows symlinks by hand, so that a dangling link still names the file to create.
// 0 and `out` set, or an errno.
int resolveLinks(const std::string& path, std::string& out) {
  std::string p = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) {
      if (errno != ENOENT) return errno;
      out = p;  // nothing there yet: this is the file to create
      return 0;
    }
    if (!S_ISLNK(st.st_mode)) {
      out = p;
      return 0;
    }
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlink(p.c_str(), target.data(), target.size());
    if (n < 0) return errno;
    target.resize(static_cast<std::size_t>(n));
    p = !target.empty() && target[0] == '/' ? target : directoryOf(p) + "/" + target;
  }
  return ELOOP;
}

mode_t newFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

bool clearNonBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

Outcome closeChecked(int fd) {
  if (::close(fd) != 0 && errno != EINTR) return failErrno(errno);
  return {};
}

// A device or FIFO: written as it stands, never replaced.
Outcome writeDirect(const std::string& path, std::string_view bytes, std::span<const FileId> protect) {
  // Non-blocking open: a FIFO without a reader or a line waiting for carrier must
  // not freeze the program.
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENXIO ? usageError(kReasonNoReader) : failErrno(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return failErrno(err);
  }
  if (isProtected(st, protect) || !(S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
    ::close(fd);
    return usageError(isProtected(st, protect) ? kReasonSource : kindReason(st.st_mode));
  }
  if (!clearNonBlocking(fd)) {
    const int err = errno;
    ::close(fd);
    return failErrno(err);
  }
  if (const int err = writeAll(fd, bytes.data(), bytes.size())) {
    ::close(fd);
    return failErrno(err);
  }
  return closeChecked(fd);
}

// A regular file the user may write whose folder is closed to him: rewritten in
// place, as the only way to save it at all.
Outcome rewriteInPlace(const std::string& path, std::string_view bytes, const struct stat& old) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return failErrno(errno);
  struct stat st {};
  int err = 0;
  if (::fstat(fd, &st) != 0) err = errno;
  else if (idFrom(st) != idFrom(old)) err = EAGAIN;  // swapped under us
  else if (!clearNonBlocking(fd) || ::ftruncate(fd, 0) != 0) err = errno;
  else err = writeAll(fd, bytes.data(), bytes.size());
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (err != 0) {
    ::close(fd);
    return failErrno(err);
  }
  return closeChecked(fd);
}

// Written beside the target and renamed over it once complete: a failure leaves
// neither a partial file nor a changed old one.
Outcome replaceRegular(const std::string& path, std::string_view bytes, const struct stat* old) {
  std::string tmp = directoryOf(path) + "/.rad-save-XXXXXX";
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) {
    if (old && (errno == EACCES || errno == EPERM)) return rewriteInPlace(path, bytes, *old);
    return failErrno(errno);
  }
  auto fail = [&](int err) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return failErrno(err);
  };
  if (const int err = writeAll(fd, bytes.data(), bytes.size())) return fail(err);
  // Owner first: chown clears set-id bits, which the mode then restores.
  if (old && ::geteuid() == 0 && ::fchown(fd, old->st_uid, old->st_gid) != 0) return fail(errno);
  if (::fchmod(fd, old ? (old->st_mode & 07777) : newFileMode()) != 0) return fail(errno);
  if (::fsync(fd) != 0) return fail(errno);
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    return failErrno(err);
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    return failErrno(err);
  }
  return {};
}

}  // namespace

std::optional<FileId> idOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return idFrom(st);
}

std::optional<FileId> idOf(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  return idFrom(st);
}

int writeAll(int fd, const void* data, std::size_t n) {
  // SIGPIPE is held back while writing, and one raised here is taken off again, so a
  // reader that leaves gives EPIPE instead of ending the program.
  sigset_t pipeSet, oldMask, pending;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  sigemptyset(&pending);
  sigpending(&pending);
  const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipeSet, &oldMask);
  int err = 0;
  const auto* p = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  if (err == EPIPE && !wasPending) {
    const timespec zero{};
    sigtimedwait(&pipeSet, nullptr, &zero);
  }
  pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
  return err;
}

Outcome saveFile(const std::string& path, std::string_view bytes, std::span<const FileId> protect) {
  if (path.empty()) return failErrno(ENOENT);
  std::string target;
  if (const int err = resolveLinks(path, target)) return failErrno(err);
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) {
    if (errno != ENOENT) return failErrno(errno);
    if (target.back() == '/') return failErrno(EISDIR);
    return replaceRegular(target, bytes, nullptr);
  }
  if (isProtected(st, protect)) return usageError(kReasonSource);
  if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) return writeDirect(target, bytes, protect);
  if (!S_ISREG(st.st_mode)) return usageError(kindReason(st.st_mode));
  // The rename would need only the folder's permission; the file's own decides.
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return failErrno(errno);
  return replaceRegular(target, bytes, &st);
}

OpenedFile openStreamTarget(const std::string& path, std::span<const FileId> protect) {
  if (path.empty()) return {-1, systemReason(ENOENT)};
  std::string target;
  if (const int err = resolveLinks(path, target)) return {-1, systemReason(err)};
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    if (isProtected(st, protect)) return {-1, kReasonSource};
    if (!S_ISREG(st.st_mode)) return {-1, kindReason(st.st_mode)};
  }
  // Not truncated by open: the kind is checked on the descriptor first, so a FIFO or
  // device slipped in meanwhile is neither waited on nor touched.
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return {-1, systemReason(errno)};
  int err = 0;
  std::string reason;
  if (::fstat(fd, &st) != 0) err = errno;
  else if (isProtected(st, protect)) reason = kReasonSource;
  else if (!S_ISREG(st.st_mode)) reason = kindReason(st.st_mode);
  else if (::ftruncate(fd, 0) != 0 || !clearNonBlocking(fd)) err = errno;
  if (err != 0) reason = systemReason(err);
  if (!reason.empty()) {
    ::close(fd);
    return {-1, reason};
  }
  return {fd, {}};
}

OpenedFile openForReading(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {-1, systemReason(errno)};
  if (!S_ISREG(st.st_mode)) return {-1, kindReason(st.st_mode)};
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {-1, systemReason(errno)};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const std::string reason = S_ISREG(st.st_mode) ? systemReason(errno) : kindReason(st.st_mode);
    ::close(fd);
    return {-1, reason};
  }
  return {fd, {}};
}

bool sameTarget(const std::string& a, const std::string& b) {
  if (a == b) return true;
  std::string ta, tb;
  if (resolveLinks(a, ta) != 0 || resolveLinks(b, tb) != 0) return false;
  const auto ia = idOf(ta), ib = idOf(tb);
  if (ia || ib) return ia == ib;
  // Neither exists yet: the same name in the same folder.
  const auto da = idOf(directoryOf(ta)), db = idOf(directoryOf(tb));
  return da && da == db && baseOf(ta) == baseOf(tb);
}

}  // namespace rad::files
