#include <unistd.h>

#include <cerrno>

#include "files/safe_file.h"
#include "files/system_reason.h"
#include "link/session/link_host.h"

namespace rad::link::session {

std::unique_ptr<DataFile> DataFile::create(const std::string& path, std::string& error) {
  // The save rules: links followed, and only a regular file takes a download.
  const files::OpenedFile f = files::openStreamTarget(path);
  if (f.fd < 0) {
    error = f.reason;
    return nullptr;
  }
  return std::unique_ptr<DataFile>(new DataFile(f.fd, path));
}

DataFile::~DataFile() { close(); }

bool DataFile::write(const uint8_t* data, std::size_t n) {
  // Unbuffered: every arrival is in the file as soon as it is taken.
  if (const int err = files::writeAll(fd_, data, n)) {
    error_ = files::systemReason(err);
    return false;
  }
  written_ += n;
  return true;
}

bool DataFile::close() {
  if (fd_ < 0) return error_.empty();
  const int fd = fd_;
  fd_ = -1;
  if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) error_ = files::systemReason(errno);
  if (::close(fd) != 0 && error_.empty()) error_ = files::systemReason(errno);
  return error_.empty();
}

}  // namespace rad::link::session
