#pragma once
// The instrument's side of a pseudo-terminal for tests of lines that never stop
// sending: the simulated instrument answers every command, except that `trigger` is
// answered by `start` and then by `fill` bytes for ever, `chunk` of them every `gap`.
// `answers` replaces the instrument's reply to a command of its own.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <map>
#include <string>
#include <thread>

#include "programs/orissim/instrument.h"

namespace rad::link::test {

struct EndlessInstrument {
  int master = -1, slave = -1;
  std::string tty;
  std::atomic<bool> stop{false};
  std::atomic<long long> sent{0};  // fill bytes written
  std::thread thread;

  EndlessInstrument(std::string trigger, std::string start, char fill, std::size_t chunk, std::chrono::microseconds gap,
                    std::map<std::string, std::string> answers = {}) {
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) return;
    tty = name;
    // A write never blocks: once the program has gone and nobody reads, a full line
    // must not keep the thread (and the test's end) waiting for ever.
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    thread = std::thread([this, trigger, start, fill, chunk, gap, answers] {
      using Clock = std::chrono::steady_clock;
      rad::programs::orissim::Instrument instrument;
      std::string line, out;
      bool endless = false;
      auto next = Clock::now();
      while (!stop) {
        const auto now = Clock::now();
        if (endless && out.empty() && now >= next) {
          out.assign(chunk, fill);
          next = now + gap;
        }
        pollfd p{master, short(POLLIN | (out.empty() ? 0 : POLLOUT)), 0};
        if (::poll(&p, 1, 5) <= 0) continue;
        if (p.revents & POLLIN) {
          char buf[256];
          const ssize_t n = ::read(master, buf, sizeof buf);
          for (ssize_t i = 0; i < n; ++i) {
            if (buf[i] != '\r') {
              line += buf[i];
              continue;
            }
            if (line == trigger) {
              out += start;
              endless = true;
              next = Clock::now() + gap;
            } else if (const auto a = answers.find(line); a != answers.end()) {
              out += a->second;
            } else {
              for (const auto& r : instrument.command(line, std::time(nullptr))) out += r.bytes;
            }
            line.clear();
          }
        }
        if ((p.revents & POLLOUT) && !out.empty()) {
          const ssize_t w = ::write(master, out.data(), out.size());
          if (w > 0) {
            out.erase(0, std::size_t(w));
            if (endless) sent += w;
          }
        }
      }
    });
  }
  ~EndlessInstrument() {
    stop = true;
    if (thread.joinable()) thread.join();
    ::close(master);
    ::close(slave);
  }
};

}  // namespace rad::link::test
