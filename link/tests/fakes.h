#pragma once
// Test doubles for the link controller: a window that records, a port whose answers
// come from the simulated instrument, and dialogs that answer from a script.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "link/session/link_controller.h"
#include "link/texts/link_texts.h"
#include "link/ui/status_presenter.h"
#include "programs/orissim/instrument.h"

namespace rad::link::test {

// Records what the window's presenter would put into each field.
struct FakeView : session::View, ui::FieldSink {
  using Field = ui::Field;
  ui::StatusPresenter status{*this};
  std::map<Field, std::string> shown;
  std::vector<std::pair<Field, std::string>> history;
  bool commandButtons = false, portButtons = true, presenceTimer = false, clockTimer = false;
  protocol::LocalTime now{2024, 6, 15, 12, 0, 0, 0};
  std::deque<std::function<void()>> events;  // what the event loop delivers, in order

  void showField(Field f, const std::string& s) override {
    shown[f] = s;
    history.emplace_back(f, s);
  }
  void setCommandButtonsEnabled(bool on) override { commandButtons = on; }
  void setPortButtonsEnabled(bool on) override { portButtons = on; }
  void setPresenceTimer(bool on) override { presenceTimer = on; }
  void setClockTimer(bool on) override { clockTimer = on; }
  // Queued behind what the loop already holds; firing moves the clock to when it is due,
  // unless the test moved it further. A later start replaces it.
  void startQuietTimer(int ms, std::function<void()> fired) override {
    const uint64_t serial = ++quietTimerSerial;
    const int64_t due = monotonicMs + ms;
    events.push_back([this, serial, due, fired = std::move(fired)] {
      if (serial != quietTimerSerial) return;  // replaced by a later start
      monotonicMs = std::max(monotonicMs, due);
      fired();
    });
  }
  uint64_t quietTimerSerial = 0;
  void deliver(std::function<void()> f) override { events.push_back(std::move(f)); }
  // One event of the loop; a wait with nothing to come is a fault of the test.
  void runNext() {
    if (events.empty()) throw std::runtime_error("waiting with no event to come");
    auto e = std::move(events.front());
    events.pop_front();
    e();
  }
  protocol::LocalTime currentTime() override { return now; }
  session::ProtectedFiles protect;  // what the host would protect: the archive
  session::ProtectedFiles protectedFiles() override { return protect; }
  int64_t monotonicMs = 0;  // moved by the test
  int64_t monotonicClockMs() override { return monotonicMs; }
  std::string get(Field f) const {
    auto it = shown.find(f);
    return it == shown.end() ? "<none>" : it->second;
  }
};

// The instant of a local time, as the simulated instrument's clock takes it.
inline std::time_t toTimeT(const protocol::LocalTime& t) {
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

struct FakePort : session::Port {
  FakeView& view;
  rad::programs::orissim::Instrument instrument;
  Receiver receiver;
  std::vector<std::string> sent;
  bool open = false, answer = true, failOpen = false;
  bool hold = false;     // replies are kept back until release(): they come late
  std::string holdOnly;  // set: only the replies to this command line are kept back
  std::vector<std::string> held;
  std::size_t truncate = std::string::npos;  // download streams stop here
  std::string sendError;                     // set: every send fails with it
  bool instrumentOnViewClock = false;        // the instrument's clock runs on view.now, not a fixed instant

  explicit FakePort(FakeView& v) : view(v) {}
  void setReceiver(Receiver r) override { receiver = std::move(r); }
  session::OpenResult openComPort(int) override {
    if (failOpen) return {false, "Устройство /dev/ttyS9 не найдено."};
    open = true;
    return {true, {}};
  }
  void close() override { open = false; }
  std::string send(std::string_view bytes) override {
    if (!open) return "Порт не открыт.";
    if (!sendError.empty()) return sendError;
    sent.emplace_back(bytes);
    const std::time_t hostNow = instrumentOnViewClock ? toTimeT(view.now) : 1'718'445'600;
    auto out = instrument.receive(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), hostNow);
    if (!answer) return {};
    for (auto& r : out.replies) {
      std::string b = r.stream && r.bytes.size() > truncate ? r.bytes.substr(0, truncate) : r.bytes;
      if (hold && (holdOnly.empty() || r.command == holdOnly)) {
        held.push_back(std::move(b));
      } else {
        deliver(std::move(b));
      }
    }
    return {};
  }
  void deliver(std::string b) {
    view.events.push_back([this, b] {
      if (open && receiver) receiver(reinterpret_cast<const uint8_t*>(b.data()), b.size());
    });
  }
  // The replies kept back arrive now, after whatever the test queued before.
  void release() {
    hold = false;
    for (std::string& b : held) deliver(std::move(b));
    held.clear();
  }
  // Every event queued so far, and those they queue.
  void drain() {
    while (!view.events.empty()) view.runNext();
  }
};

struct FakeDialogs : session::Dialogs {
  texts::DialogWording wording{*this};  // what the controller talks to
  std::vector<std::string> informs, errors;
  std::deque<std::optional<std::string>> answers;  // askText, in order; "<preset>" takes the preset
  std::vector<std::string> prompts;
  std::optional<std::string> saveFile;
  bool confirm = false;                                      // the answer to every question
  std::vector<std::string> questions;                        // askConfirmation's texts
  std::vector<std::chrono::steady_clock::time_point> calls;  // when askText and Inform were called
  // Runs while a box is open, as a modal box's own event loop does; a box opened
  // meanwhile is only recorded.
  std::function<void()> whileOpen;
  bool holding = false;

  void inform(const std::string& t) override {
    calls.push_back(std::chrono::steady_clock::now());
    informs.push_back(t);
    holdOpen();
  }
  void error(const std::string& t) override {
    errors.push_back(t);
    holdOpen();
  }
  void holdOpen() {
    if (!whileOpen || holding) return;
    holding = true;
    whileOpen();
    holding = false;
  }
  bool askConfirmation(const std::string& t) override {
    questions.push_back(t);
    return confirm;
  }
  bool yes = false;                     // the answer to askYesNo, «Нет» unless set
  std::vector<std::string> yesNoAsked;  // its texts
  bool askYesNo(const std::string& t) override {
    yesNoAsked.push_back(t);
    return yes;
  }
  std::optional<std::string> askText(const std::string& caption, const std::string& prompt, const std::string& preset,
                                     bool) override {
    calls.push_back(std::chrono::steady_clock::now());
    prompts.push_back(caption + "|" + prompt);
    if (answers.empty()) return std::nullopt;
    auto a = answers.front();
    answers.pop_front();
    if (a && *a == "<preset>") return preset;
    return a;
  }
  std::optional<std::string> askSaveFile(const std::string&) override { return saveFile; }
};

// Every command of the window but the session's own button, as a key or a script may
// give it while the buttons are disabled.
inline std::vector<std::function<void()>> everyCommand(session::LinkController& c) {
  return {[&c] { c.stopMeasuring(); },      [&c] { c.startMeasuring(); },
          [&c] { c.downloadLastSeries(); }, [&c] { c.downloadAllData(); },
          [&c] { c.syncTime(); },           [&c] { c.syncDate(); },
          [&c] { c.clearMemory(); },        [&c] { c.setInstrumentNumber(); },
          [&c] { c.setSensitivity(); },     [&c] { c.showActivity(); }};
}

// A file's bytes as the download left them; empty when it is not there.
inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace rad::link::test
