#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "link_host.h"

namespace rad::link {

std::unique_ptr<DataFile> DataFile::Create(const std::string& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<DataFile>(new DataFile(fd, path));
}

DataFile::~DataFile() { Close(); }

bool DataFile::Write(const uint8_t* data, std::size_t n) {
  // Unbuffered: every arrival is in the file as soon as it is taken.
  while (n > 0) {
    const ssize_t w = ::write(fd_, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      error_ = std::strerror(errno);
      return false;
    }
    data += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

bool DataFile::Close() {
  if (fd_ < 0) return error_.empty();
  const int fd = fd_;
  fd_ = -1;
  if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) error_ = std::strerror(errno);
  if (::close(fd) != 0 && error_.empty()) error_ = std::strerror(errno);
  return error_.empty();
}

}  // namespace rad::link
