#pragma once
// What the link controller needs from the program around it: the serial line, the
// window, its dialogs and the data file. The window implements these with Qt; tests
// replace them. Plain C++: no Qt.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "protocol.h"

namespace rad::link {

struct OpenResult {
  bool ok = false;
  std::string reason;  // the system's reason in plain words when !ok
};

class Port {
 public:
  using Receiver = std::function<void(const uint8_t*, std::size_t)>;
  virtual ~Port() = default;
  // Arrivals, at most 2048 bytes each, delivered from the event loop.
  virtual void SetReceiver(Receiver receiver) = 0;
  virtual OpenResult Open(int comNumber) = 0;  // 1..4
  virtual void Close() = 0;
  // Empty when sent; otherwise why not.
  virtual std::string Send(std::string_view bytes) = 0;
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual void Inform(const std::string& text) = 0;       // information box
  virtual void Error(const std::string& text) = 0;        // error box
  virtual bool ConfirmExit(const std::string& text) = 0;  // warning, OK / Cancel
  // Input box; nullopt when cancelled. `secret` hides the typed characters.
  virtual std::optional<std::string> AskText(const std::string& caption, const std::string& prompt,
                                             const std::string& preset, bool secret) = 0;
  virtual std::optional<std::string> AskSaveFile(const std::string& title) = 0;
};

// The window as the controller sees it.
class View {
 public:
  virtual ~View() = default;
  virtual void Show(Field field, const std::string& utf8) = 0;
  virtual void SetCommandButtonsEnabled(bool on) = 0;
  virtual void SetPortButtonsEnabled(bool on) = 0;
  virtual void SetPresenceTimer(bool on) = 0;  // timouttmr
  virtual void SetClockTimer(bool on) = 0;     // timtime
  // One round of the event loop; waits for an event when none is pending.
  virtual void ProcessEvents() = 0;
  virtual LocalTime Now() = 0;
  // A clock that never jumps, for the silence limit of waits.
  virtual int64_t MonotonicMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  }
  // The silence check (replyWatchdogTimer), a few ticks a second while a session is open.
  virtual void SetWatchdogTimer(bool /*on*/) {}
};

// The measurement file of a download: plain bytes, flushed after every write. It
// follows the save rules (files::OpenStreamTarget): no FIFO, no device, links followed.
class DataFile {
 public:
  // nullptr and `error` set when the file cannot be created.
  static std::unique_ptr<DataFile> Create(const std::string& path, std::string& error);
  ~DataFile();
  DataFile(const DataFile&) = delete;
  DataFile& operator=(const DataFile&) = delete;

  bool Write(const uint8_t* data, std::size_t n);  // false and error() set on failure
  bool Close();
  const std::string& path() const { return path_; }
  const std::string& error() const { return error_; }
  uint64_t written() const { return written_; }  // bytes the file holds

 private:
  DataFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_ = -1;
  std::string path_;
  std::string error_;
  uint64_t written_ = 0;
};

}  // namespace rad::link
