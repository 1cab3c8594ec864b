#pragma once
// The instrument's side of a pseudo-terminal that floods: the simulator answers every
// command, except one that is answered by a start and then endless fill bytes.
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <string>
#include <thread>

#include "instrument.h"

namespace rad::link::testing {

// The command `flood` is answered by `start` and then endless `fill` bytes.
struct FloodingInstrument {
  int master = -1, slave = -1;
  std::string tty;
  std::atomic<bool> stop{false};
  std::atomic<long long> sent{0};
  std::thread thread;

  FloodingInstrument(std::string flood, std::string start, char fill) {
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) return;
    tty = name;
    thread = std::thread([this, flood, start, fill] {
      orissim::Instrument instrument;
      std::string line, out;
      bool flooding = false;
      const std::string chunk(4096, fill);
      while (!stop) {
        pollfd p{master, short(POLLIN | (flooding || !out.empty() ? POLLOUT : 0)), 0};
        if (::poll(&p, 1, 10) <= 0) continue;
        if (p.revents & POLLIN) {
          char buf[256];
          const ssize_t n = ::read(master, buf, sizeof buf);
          for (ssize_t i = 0; i < n; ++i) {
            if (buf[i] != '\r') {
              line += buf[i];
              continue;
            }
            if (line == flood) {
              out += start;
              flooding = true;
            } else {
              for (const auto& r : instrument.command(line, std::time(nullptr))) out += r.bytes;
            }
            line.clear();
          }
        }
        if (p.revents & POLLOUT) {
          if (out.empty() && flooding) out = chunk;
          const ssize_t w = ::write(master, out.data(), out.size());
          if (w > 0) {
            out.erase(0, std::size_t(w));
            if (flooding) sent += w;
          }
          // Some megabytes a second, thousands of times the line's speed, yet leaving
          // the other programs on a shared machine their share.
          if (flooding) std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
      }
    });
  }
  ~FloodingInstrument() {
    stop = true;
    if (thread.joinable()) thread.join();
    ::close(master);
    ::close(slave);
  }
};

}  // namespace rad::link::testing
