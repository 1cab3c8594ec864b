#pragma once
// An advisory lock on a file of its own (flock), held for the life of the object: for a
// read, change and write of a shared file that two programs may do at once. Plain C++:
// no Qt.
#include <optional>
#include <string>

namespace rad::files {

class ExclusiveLock {
 public:
  // Waits until no other holder has `path` locked; the file is made when missing. Only
  // a regular file (after links) is taken. Nothing and the errno when it cannot be.
  static std::optional<ExclusiveLock> take(const std::string& path, int& error);
  ExclusiveLock(ExclusiveLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  ExclusiveLock& operator=(ExclusiveLock&&) = delete;
  ExclusiveLock(const ExclusiveLock&) = delete;
  ~ExclusiveLock();

 private:
  explicit ExclusiveLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace rad::files
