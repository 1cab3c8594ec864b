#pragma once
// What the link controller needs from the program around it: the serial line, the
// window and its dialogs. The window and radlink implement these with Qt; tests
// replace them. Plain C++: no Qt.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "link/protocol/protocol.h"
#include "link/session/download_file.h"
#include "link/session/status_view.h"

namespace rad::link::session {

struct OpenResult {
  bool ok = false;
  std::string reason;  // the system's reason in plain words when !ok
};

class Port {
 public:
  using Receiver = std::function<void(const uint8_t*, std::size_t)>;
  virtual ~Port() = default;
  // Arrivals, at most 2048 bytes each, delivered from the event loop.
  virtual void setReceiver(Receiver receiver) = 0;
  virtual OpenResult openComPort(int comNumber) = 0;  // 1..4
  virtual void close() = 0;
  // Empty when sent; otherwise why not.
  virtual std::string send(std::string_view bytes) = 0;
  // Drops what has come and not been delivered: a command's reply is what follows it,
  // never the rest of a stream an ended session left running.
  virtual void discardInput() {}
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual void inform(const std::string& text) = 0;           // information box
  virtual void error(const std::string& text) = 0;            // error box
  virtual bool askConfirmation(const std::string& text) = 0;  // warning, OK / Cancel; true for OK
  virtual bool askYesNo(const std::string& text) = 0;  // question, Да / Нет, «Нет» first; true for «Да»
  // Input box; nullopt when cancelled. `secret` hides the typed characters.
  virtual std::optional<std::string> askText(const std::string& caption, const std::string& prompt,
                                             const std::string& preset, bool secret) = 0;
  virtual std::optional<std::string> askSaveFile(const std::string& title) = 0;
};

// The window as the controller sees it, but for what it shows (StatusView).
class View {
 public:
  virtual ~View() = default;
  virtual void setCommandButtonsEnabled(bool on) = 0;
  virtual void setPortButtonsEnabled(bool on) = 0;
  virtual void setPresenceTimer(bool on) = 0;  // the presence check
  virtual void setClockTimer(bool on) = 0;     // the clock
  // The quiet wait before a session's first command: `fired` is called once, from the
  // event loop, `ms` from now. A new start replaces one that has not fired.
  virtual void startQuietTimer(int ms, std::function<void()> fired) = 0;
  // Runs `f` from the event loop, after what it holds now: how a request ended reaches
  // its front end there (LinkController::open, run, learnClock).
  virtual void deliver(std::function<void()> f) = 0;
  virtual protocol::LocalTime currentTime() = 0;
  // A clock that never jumps, for the silence limit of waits.
  virtual int64_t monotonicClockMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  }
  // The silence check (replyWatchdogTimer), a few ticks a second while a session is open.
  virtual void setWatchdogTimer(bool /*on*/) {}
  // A download's file was closed with bytes in it; `complete` when its stream ended
  // as it should. Here the archive takes it.
  virtual void downloadClosed(const std::string& /*path*/, bool /*complete*/) {}
  // What no download may become (the archive), asked as each download's file is chosen.
  virtual ProtectedFiles protectedFiles() { return {}; }
  // The session's state or its operation changed (see LinkController::state()).
  virtual void stateChanged() {}
  // What is known of the instrument changed (its clock learnt, a reply decoded).
  virtual void statusChanged() {}
};

}  // namespace rad::link::session
