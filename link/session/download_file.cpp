#include "link/session/download_file.h"

#include <unistd.h>

#include <cerrno>

#include "files/safe_file.h"
#include "files/texts/file_texts.h"

namespace rad::link::session {

DownloadFile::~DownloadFile() { close(); }

std::string DownloadFile::create(const std::string& path) {
  close();
  // The save rules: links followed, and only a regular file takes a download.
  const files::OpenedFile f = files::openStreamTarget(path);
  if (!f) return files::reasonOf(f);
  fd_ = *f;
  path_ = path;
  error_.clear();
  bytes_ = 0;
  return {};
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
  if (fd_ < 0) return error_.empty();
  const int fd = fd_;
  fd_ = -1;
  if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) error_ = files::systemReason(errno);
  if (::close(fd) != 0 && error_.empty()) error_ = files::systemReason(errno);
  return error_.empty();
}

}  // namespace rad::link::session
