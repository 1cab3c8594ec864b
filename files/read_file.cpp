#include "files/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace rad::files {

OpenedFile openForReading(const std::string& path) {
  // The kind is looked at before the open: opening a FIFO or a device may block or
  // act on the device.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return fail(systemFault(errno));
  if (!S_ISREG(st.st_mode)) return fail(kindFault(st.st_mode));
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(systemFault(errno));
  // The name may have been swapped for another kind between the two looks.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const FileFault fault = S_ISREG(st.st_mode) ? systemFault(errno) : kindFault(st.st_mode);
    ::close(fd);
    return fail(fault);
  }
  return fd;
}

FileBytes readFile(const std::string& path, std::size_t limit, PastLimit past) {
  FileBytes out;
  const OpenedFile opened = openForReading(path);
  if (!opened) {
    out.failure = opened.error();
    return out;
  }
  const int fd = *opened;
  struct stat st {};
  if (::fstat(fd, &st) == 0) {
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
    const ssize_t n = ::read(fd, out.bytes.data() + got, out.bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      out.failure = systemFault(errno);
      break;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  out.bytes.resize(got);
  if (!out.failure && got > limit) {
    if (past == PastLimit::Refuse) {
      out.failure = FileFault{FileFault::Kind::TooLarge, 0, 0, limit};
    } else {
      out.bytes.resize(limit);
      out.cut = true;
    }
  }
  if (out.failure) out.bytes.clear();
  return out;
}

}  // namespace rad::files
