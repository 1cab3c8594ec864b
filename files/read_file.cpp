#include "files/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "files/system_reason.h"

namespace rad::files {

namespace {

ReadFailure errnoFailure(int err) {
  return {err == ENOENT || err == ENOTDIR ? ReadFailure::Kind::Missing : ReadFailure::Kind::System, err, 0, 0};
}

std::string sizeText(std::size_t bytes) {
  constexpr std::size_t kKiB = 1024, kMiB = 1024 * 1024;
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " МиБ";
  if (bytes >= kKiB && bytes % kKiB == 0) return std::to_string(bytes / kKiB) + " КиБ";
  return std::to_string(bytes) + " байт";
}

}  // namespace

std::string readFailureReason(const ReadFailure& f) {
  switch (f.kind) {
    case ReadFailure::Kind::Missing:
    case ReadFailure::Kind::System: return systemReason(f.error);
    case ReadFailure::Kind::NotRegular: return kindReason(f.mode);
    case ReadFailure::Kind::TooLarge: return "файл больше " + sizeText(f.limit);
  }
  return systemReason(f.error);
}

OpenedForReading openRegularFile(const std::string& path) {
  // The kind is looked at before the open: opening a FIFO or a device may block or
  // act on the device.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {-1, errnoFailure(errno)};
  if (!S_ISREG(st.st_mode)) return {-1, ReadFailure{ReadFailure::Kind::NotRegular, 0, st.st_mode, 0}};
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {-1, errnoFailure(errno)};
  // The name may have been swapped for another kind between the two looks.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const ReadFailure failure =
        S_ISREG(st.st_mode) ? errnoFailure(errno) : ReadFailure{ReadFailure::Kind::NotRegular, 0, st.st_mode, 0};
    ::close(fd);
    return {-1, failure};
  }
  return {fd, std::nullopt};
}

FileBytes readFile(const std::string& path, std::size_t limit, PastLimit past) {
  FileBytes out;
  const OpenedForReading f = openRegularFile(path);
  if (f.failure) {
    out.failure = f.failure;
    return out;
  }
  struct stat st {};
  if (::fstat(f.fd, &st) == 0) {
    out.id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    out.size = static_cast<uint64_t>(st.st_size);
  }
  // One byte past the limit tells a longer file from one of exactly the limit; the
  // stated size is only a hint (a file may grow, /proc states 0).
  const std::size_t want = limit == SIZE_MAX ? limit : limit + 1;
  constexpr std::size_t kChunk = 64 * 1024;
  std::size_t got = 0;
  out.bytes.resize(std::min(want, std::max<std::size_t>(static_cast<std::size_t>(st.st_size) + 1, 4096)));
  while (got < want) {
    if (got == out.bytes.size()) out.bytes.resize(std::min(want, got + kChunk));
    const ssize_t n = ::read(f.fd, out.bytes.data() + got, out.bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      out.failure = errnoFailure(errno);
      break;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(f.fd);
  out.bytes.resize(got);
  if (!out.failure && got > limit) {
    if (past == PastLimit::Refuse) {
      out.failure = ReadFailure{ReadFailure::Kind::TooLarge, 0, 0, limit};
    } else {
      out.bytes.resize(limit);
      out.cut = true;
    }
  }
  if (out.failure) out.bytes.clear();
  return out;
}

}  // namespace rad::files
