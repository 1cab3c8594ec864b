#pragma once
// The file a download writes, and what it holds: made when the download begins,
// written as the bytes come, closed when it ends. Plain bytes, flushed after every
// write; it follows the save rules (files::openStreamTarget): no FIFO, no device,
// links followed. POSIX, no Qt.
#include <cstddef>
#include <cstdint>
#include <string>

namespace rad::link::session {

class DownloadFile {
 public:
  DownloadFile() = default;
  ~DownloadFile();
  DownloadFile(const DownloadFile&) = delete;
  DownloadFile& operator=(const DownloadFile&) = delete;

  // Creates or empties the file for a new download; empty when it did, otherwise why
  // not (the last download's path and bytes are then kept).
  std::string create(const std::string& path);
  bool isOpen() const { return fd_ >= 0; }
  bool write(const uint8_t* data, std::size_t n);  // false and error() set on failure
  // Flushed to disk and closed; false when that, or a write before, failed (error()).
  bool close();

  // The last download's file and the bytes written to it, also once it is closed.
  const std::string& path() const { return path_; }
  uint64_t bytes() const { return bytes_; }
  const std::string& error() const { return error_; }

 private:
  int fd_ = -1;
  std::string path_;
  std::string error_;
  uint64_t bytes_ = 0;
};

}  // namespace rad::link::session
