#pragma once
// A serial line for window tests: the simulated instrument answers through the Qt
// event loop, as a real port's arrivals come.
#include <QCoreApplication>
#include <QTimer>
#include <ctime>
#include <deque>

#include "link/tests/fakes.h"

namespace rad::link::test {

struct QtFakePort : session::Port {
  rad::programs::orissim::Instrument instrument;
  Receiver receiver;
  std::vector<std::string> sent;
  bool open = false, answer = true;
  std::size_t truncate = std::string::npos;
  std::string held;  // the part of a stream cut off by `truncate`
  protocol::LocalTime* clock = nullptr;

  void setReceiver(Receiver r) override { receiver = std::move(r); }
  session::OpenResult openComPort(int) override {
    open = true;
    return {true, {}};
  }
  void close() override { open = false; }
  std::string send(std::string_view bytes) override {
    if (!open) return "Порт не открыт.";
    sent.emplace_back(bytes);
    const std::time_t now = clock ? toTimeT(*clock) : std::time(nullptr);
    auto out = instrument.receive(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), now);
    if (!answer) return {};
    for (auto& r : out.replies) {
      if (r.stream && r.bytes.size() > truncate) {
        held = r.bytes.substr(truncate);
        r.bytes.resize(truncate);
      }
      arrive(r.bytes);
    }
    return {};
  }
  // Bytes that arrive with the next round of the event loop.
  void arrive(const std::string& bytes) {
    QTimer::singleShot(0, [this, bytes] {
      if (open && receiver) receiver(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    });
  }
  std::size_t count(const std::string& cmd) const { return std::size_t(std::count(sent.begin(), sent.end(), cmd)); }
};

inline void settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

}  // namespace rad::link::test
