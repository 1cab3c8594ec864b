#include "files/safe_file.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "files/printable_name.h"
#include "files/read_file.h"

namespace rad::files {

namespace {

Saved refused(FileFault fault) { return fail(fault); }
Saved failErrno(int err) { return fail(systemFault(err)); }
constexpr FileFault kProtected{FileFault::Kind::Protected, 0, 0, 0};

FileId idFrom(const struct stat& st) { return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)}; }

bool isProtected(const struct stat& st, std::span<const FileId> protect) {
  return std::find(protect.begin(), protect.end(), idFrom(st)) != protect.end();
}

std::string directoryOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The descriptor of this process that the symlink `link` is (/proc/self/fd/N, also
// reached as /dev/stdout or /dev/fd/N), or -1 for any other link. The text of such a
// link ("pipe:[123]", a deleted file's old name) is no path: the descriptor is the file.
int ownDescriptorLink(const std::string& link) {
  const std::string base = baseName(link);
  if (base.empty() || base.size() > 9 || base.find_first_not_of("0123456789") != std::string::npos) return -1;
  const std::unique_ptr<char, decltype(&std::free)> real(::realpath(directoryOf(link).c_str(), nullptr), &std::free);
  if (!real) return -1;
  const std::string dir = real.get(), process = "/proc/" + std::to_string(::getpid());
  if (dir != process + "/fd" && dir != process + "/task/" + std::to_string(::gettid()) + "/fd") return -1;
  struct statfs fs {};
  if (::statfs(dir.c_str(), &fs) != 0 || fs.f_type != PROC_SUPER_MAGIC) return -1;
  return std::stoi(base);
}

// Where a path leads after its symlinks.
struct Resolved {
  std::string path;  // the file (or the name to create, or the descriptor's link)
  int ownFd = -1;    // >= 0: the path names this process's open descriptor
};

// Follows symlinks by hand, so that a dangling link still names the file to create.
// 0 and `out` set, or an errno.
int resolveLinks(const std::string& path, Resolved& out) {
  std::string p = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) {
      if (errno != ENOENT) return errno;
      out = {p, -1};  // nothing there yet: this is the file to create
      return 0;
    }
    if (!S_ISLNK(st.st_mode)) {
      out = {p, -1};
      return 0;
    }
    if (const int fd = ownDescriptorLink(p); fd >= 0) {
      out = {p, fd};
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

// Holds back SIGPIPE and SIGXFSZ while it lives and takes off again one that a write
// raised, so that a reader that leaves gives EPIPE and a file-size limit EFBIG instead
// of ending the program.
class QuietWrites {
 public:
  QuietWrites() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGPIPE);
    sigaddset(&set_, SIGXFSZ);
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    pipeWasPending_ = sigismember(&pending, SIGPIPE) == 1;
    sizeWasPending_ = sigismember(&pending, SIGXFSZ) == 1;
    pthread_sigmask(SIG_BLOCK, &set_, &old_);
  }
  ~QuietWrites() {
    sigset_t raised;
    sigemptyset(&raised);
    sigpending(&raised);
    const timespec zero{};
    for (const auto& [sig, was] : {std::pair{SIGPIPE, pipeWasPending_}, {SIGXFSZ, sizeWasPending_}}) {
      if (was || sigismember(&raised, sig) != 1) continue;
      sigset_t one;
      sigemptyset(&one);
      sigaddset(&one, sig);
      sigtimedwait(&one, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  QuietWrites(const QuietWrites&) = delete;
  QuietWrites& operator=(const QuietWrites&) = delete;

 private:
  sigset_t set_{}, old_{};
  bool pipeWasPending_ = false, sizeWasPending_ = false;
};

// pwrite of all of `data` at `offset`; 0 or an errno.
int writeAllAt(int fd, const char* data, std::size_t n, off_t offset) {
  while (n > 0) {
    const ssize_t w = ::pwrite(fd, data, n, offset);
    if (w < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += w;
    offset += w;
    n -= static_cast<std::size_t>(w);
  }
  return 0;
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

Saved closeChecked(int fd) {
  if (::close(fd) != 0 && errno != EINTR) return failErrno(errno);
  return {};
}

// A device or FIFO: written as it stands, never replaced.
Saved writeDirect(const std::string& path, std::string_view bytes, std::span<const FileId> protect) {
  // Non-blocking open: a FIFO without a reader or a line waiting for carrier must
  // not freeze the program.
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENXIO ? refused({FileFault::Kind::NoReader, ENXIO, 0, 0}) : failErrno(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return failErrno(err);
  }
  if (isProtected(st, protect) || !(S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
    ::close(fd);
    return refused(isProtected(st, protect) ? kProtected : kindFault(st.st_mode));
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
// place, as the only way to save it at all. The old content stays whole until the new
// one is sure to fit: the part beyond the old end, the only write that needs new space,
// goes first and is cut off again when it fails (full disk, quota, size limit); only
// then is the rest written over blocks the file already holds.
Saved rewriteInPlace(const std::string& path, std::string_view bytes, const struct stat& old) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return failErrno(errno);
  auto fail = [fd](int err) {
    ::close(fd);
    return failErrno(err);
  };
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(errno);
  if (idFrom(st) != idFrom(old)) return fail(EAGAIN);  // swapped under us
  if (!clearNonBlocking(fd)) return fail(errno);
  const QuietWrites quiet;
  const auto oldSize = static_cast<std::size_t>(st.st_size);
  const std::size_t kept = std::min(bytes.size(), oldSize);
  auto undo = [&](int err) {
    (void)!::ftruncate(fd, st.st_size);
    return fail(err);
  };
  if (bytes.size() > oldSize) {
    if (const int err = writeAllAt(fd, bytes.data() + oldSize, bytes.size() - oldSize, st.st_size)) return undo(err);
    if (::fsync(fd) != 0 && errno != EINVAL) return undo(errno);
  }
  // Holes of a sparse file need blocks too; a file system that cannot reserve them
  // ahead is written as it is.
  if (kept > 0 && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(kept)) != 0 && errno != EOPNOTSUPP &&
      errno != ENOSYS)
    return undo(errno);
  if (const int err = writeAllAt(fd, bytes.data(), kept, 0)) return fail(err);
  if (bytes.size() < oldSize && ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) return fail(errno);
  if (::fsync(fd) != 0 && errno != EINVAL) return fail(errno);
  return closeChecked(fd);
}

// This process's own descriptor (standard output named /dev/stdout and the like):
// written where it stands, whatever it is, as writing to it directly would.
Saved writeDescriptor(int fd, std::string_view bytes, std::span<const FileId> protect) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return failErrno(errno);
  if (isProtected(st, protect)) return refused(kProtected);
  if (S_ISDIR(st.st_mode)) return refused(kindFault(st.st_mode));
  if (const int err = writeAll(fd, bytes.data(), bytes.size())) return failErrno(err);
  return {};
}

// Written beside the target and renamed over it once complete: a failure leaves
// neither a partial file nor a changed old one. A folder closed to the user: the old
// file rewritten in place, when `mayRewrite`.
Saved replaceRegular(const std::string& path, std::string_view bytes, const struct stat* old, bool mayRewrite = true) {
  std::string tmp = directoryOf(path) + "/.rad-save-XXXXXX";
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) {
    if (old && mayRewrite && (errno == EACCES || errno == EPERM)) return rewriteInPlace(path, bytes, *old);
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

Destination destinationOf(const std::string& path) {
  if (path.empty()) return {{}, -1, ENOENT};
  Resolved r;
  if (const int err = resolveLinks(path, r)) return {{}, -1, err};
  return {r.path, r.ownFd, 0};
}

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
  const QuietWrites quiet;
  const auto* p = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {  // a descriptor handed over non-blocking, such as a shell's pipe
        pollfd wait{fd, POLLOUT, 0};
        if (::poll(&wait, 1, -1) >= 0 || errno == EINTR) continue;
      }
      return errno;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return 0;
}

Saved saveFile(const std::string& path, std::string_view bytes, std::span<const FileId> protect) {
  if (path.empty()) return failErrno(ENOENT);
  Resolved resolved;
  if (const int err = resolveLinks(path, resolved)) return failErrno(err);
  if (resolved.ownFd >= 0) return writeDescriptor(resolved.ownFd, bytes, protect);
  const std::string& target = resolved.path;
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) {
    if (errno != ENOENT) return failErrno(errno);
    if (target.back() == '/') return failErrno(EISDIR);
    return replaceRegular(target, bytes, nullptr);
  }
  if (isProtected(st, protect)) return refused(kProtected);
  if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) return writeDirect(target, bytes, protect);
  if (!S_ISREG(st.st_mode)) return refused(kindFault(st.st_mode));
  // The rename would need only the folder's permission; the file's own decides.
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return failErrno(errno);
  return replaceRegular(target, bytes, &st);
}

Saved replaceFile(const std::string& path, std::string_view bytes) {
  if (path.empty()) return failErrno(ENOENT);
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) return failErrno(errno);
    if (path.back() == '/') return failErrno(EISDIR);
    return replaceRegular(path, bytes, nullptr, false);
  }
  if (S_ISLNK(st.st_mode)) return replaceRegular(path, bytes, nullptr, false);
  if (!S_ISREG(st.st_mode)) return refused(kindFault(st.st_mode));
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return failErrno(errno);
  return replaceRegular(path, bytes, &st, false);
}

namespace {

// A regular file (after symlinks) or nothing, opened for writing: emptied, or kept to
// add to. Not truncated by open: the kind is checked on the descriptor first, so a
// FIFO or device slipped in meanwhile is neither waited on nor touched.
OpenedFile openRegularForWriting(const std::string& path, std::span<const FileId> protect, bool empty) {
  if (path.empty()) return fail(systemFault(ENOENT));
  Resolved resolved;
  if (const int err = resolveLinks(path, resolved)) return fail(systemFault(err));
  const std::string& target = resolved.path;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    if (isProtected(st, protect)) return fail(kProtected);
    if (!S_ISREG(st.st_mode)) return fail(kindFault(st.st_mode));
  }
  const int flags = O_WRONLY | O_CREAT | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | (empty ? 0 : O_APPEND);
  const int fd = ::open(target.c_str(), flags, 0666);
  if (fd < 0) return fail(systemFault(errno));
  std::optional<FileFault> fault;
  if (::fstat(fd, &st) != 0)
    fault = systemFault(errno);
  else if (isProtected(st, protect))
    fault = kProtected;
  else if (!S_ISREG(st.st_mode))
    fault = kindFault(st.st_mode);
  else if ((empty && ::ftruncate(fd, 0) != 0) || !clearNonBlocking(fd))
    fault = systemFault(errno);
  if (fault) {
    ::close(fd);
    return fail(*fault);
  }
  return fd;
}

}  // namespace

OpenedFile openStreamTarget(const std::string& path, std::span<const FileId> protect) {
  return openRegularForWriting(path, protect, true);
}

OpenedFile openForAppending(const std::string& path) { return openRegularForWriting(path, {}, false); }

bool sameTarget(const std::string& a, const std::string& b) {
  if (a == b) return true;
  Resolved ra, rb;
  if (resolveLinks(a, ra) != 0 || resolveLinks(b, rb) != 0) return false;
  const auto ia = idOf(ra.path), ib = idOf(rb.path);
  if (ia || ib) return ia == ib;
  // Neither exists yet: the same name in the same folder.
  const auto da = idOf(directoryOf(ra.path)), db = idOf(directoryOf(rb.path));
  return da && da == db && baseName(ra.path) == baseName(rb.path);
}

bool reachesDescriptor(const std::string& path, int fd) {
  Resolved r;
  if (resolveLinks(path, r) != 0) return false;
  if (r.ownFd == fd) return true;
  const auto id = idOf(r.path);
  return id && id == idOf(fd);
}

}  // namespace rad::files
