// orissim: a simulated ОРИС-01 on a pseudo-terminal. Prints the terminal's path on
// its first line of output, then answers the link program's commands until killed.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "instrument.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kUsage = R"(usage: orissim [options]
Serves a simulated ОРИС-01 on a new pseudo-terminal and prints its path.

  --image FILE        measurement memory from a whole-memory .rad file
                      (padded or cut to 8195 bytes); default: a built-in image
  --empty             start with a cleared memory
  --write-image FILE  write the memory image to FILE and exit
  --link PATH         also make PATH a symbolic link to the terminal
  --line-speed        send at the line's pace: 11 bit times a byte at 9600 baud
  --no-answer         receive and log commands, answer nothing
  --delay MS          wait MS milliseconds before each reply
  --split N           send every reply in pieces of N bytes
  --split-gap MS      pause between pieces (default 30)
  --truncate N        download streams stop after N bytes (marker included)
  --clock-offset S    the instrument's clock runs S seconds ahead of this computer's
  --junk N            put 1 to N random bytes before each reply, drawn from the
                      bytes the link program must ignore while it awaits that reply
  --junk-seed S       seed of those bytes (default 1): the same run every time
  --drop CMD          leave the first command CMD (its text without CR) unanswered;
                      may be given several times; "" is the bare CR of a confirmation
  --log FILE          append every command received to FILE, one a line
)";

struct Options {
  std::string image, writeImage, link, log;
  bool empty = false, lineSpeed = false, noAnswer = false;
  long delayMs = 0, split = 0, splitGapMs = 30, truncate = -1, clockOffset = 0;
  long junk = 0, junkSeed = 1;
  std::vector<std::string> drop;
};

long Number(const char* s, const char* opt) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(s, &end, 10);
  if (errno || !end || *end || end == s) {
    std::fprintf(stderr, "orissim: %s needs a number, not '%s'\n", opt, s);
    std::exit(2);
  }
  return v;
}

Options Parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "orissim: %s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--image") o.image = value();
    else if (a == "--write-image") o.writeImage = value();
    else if (a == "--link") o.link = value();
    else if (a == "--log") o.log = value();
    else if (a == "--empty") o.empty = true;
    else if (a == "--line-speed") o.lineSpeed = true;
    else if (a == "--no-answer") o.noAnswer = true;
    else if (a == "--delay") o.delayMs = Number(value(), "--delay");
    else if (a == "--split") o.split = Number(value(), "--split");
    else if (a == "--split-gap") o.splitGapMs = Number(value(), "--split-gap");
    else if (a == "--truncate") o.truncate = Number(value(), "--truncate");
    else if (a == "--junk") o.junk = Number(value(), "--junk");
    else if (a == "--junk-seed") o.junkSeed = Number(value(), "--junk-seed");
    else if (a == "--drop") o.drop.push_back(value());
    else if (a == "--clock-offset") o.clockOffset = Number(value(), "--clock-offset");
    else if (a == "-h" || a == "--help") { std::fputs(kUsage, stdout); std::exit(0); }
    else {
      std::fprintf(stderr, "orissim: unknown option %s\n%s", a.c_str(), kUsage);
      std::exit(2);
    }
  }
  return o;
}

std::string Printable(const std::string& line) {
  std::string s;
  for (const unsigned char c : line) {
    if (c >= 0x20 && c < 0x7F) s += char(c);
    else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      s += buf;
    }
  }
  return s;
}

// Bytes waiting to go out, each piece not before its time.
struct Piece {
  std::string bytes;
  Clock::time_point notBefore;
};

}  // namespace

int main(int argc, char** argv) {
  const Options opt = Parse(argc, argv);

  std::vector<uint8_t> memory = orissim::DefaultMemory();
  if (!opt.image.empty()) {
    std::ifstream in(opt.image, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "orissim: cannot read %s\n", opt.image.c_str());
      return 1;
    }
    memory.assign(std::istreambuf_iterator<char>(in), {});
  }
  orissim::Instrument instrument(memory);
  instrument.clockOffset = opt.clockOffset;
  if (opt.empty) {
    instrument.Command("Z", std::time(nullptr));
    instrument.Command("", std::time(nullptr));
  }
  if (!opt.writeImage.empty()) {
    std::ofstream out(opt.writeImage, std::ios::binary);
    out.write(reinterpret_cast<const char*>(instrument.memory().data()), std::streamsize(instrument.memory().size()));
    return out ? 0 : 1;
  }

  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    std::perror("orissim: pseudo-terminal");
    return 1;
  }
  const std::string slavePath = ptsname(master);
  // Held open so the master never sees a hang-up between the link program's sessions.
  const int slave = open(slavePath.c_str(), O_RDWR | O_NOCTTY);
  if (slave < 0) {
    std::perror("orissim: open terminal");
    return 1;
  }
  termios tio{};
  tcgetattr(slave, &tio);
  cfmakeraw(&tio);
  tcsetattr(slave, TCSANOW, &tio);
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  if (!opt.link.empty()) {
    unlink(opt.link.c_str());
    if (symlink(slavePath.c_str(), opt.link.c_str()) != 0) std::perror("orissim: --link");
  }
  std::mt19937 junkRng(static_cast<std::mt19937::result_type>(opt.junkSeed));
  std::vector<std::string> drop = opt.drop;
  std::ofstream log;
  if (!opt.log.empty()) log.open(opt.log, std::ios::app);

  std::printf("%s\n", slavePath.c_str());
  std::fflush(stdout);

  const auto byteTime = std::chrono::nanoseconds(11LL * 1'000'000'000 / 9600);
  std::deque<Piece> out;
  std::string sending;              // the piece on the line now
  Clock::time_point lineStart{};    // when its first byte went out (line-speed pacing)
  std::size_t sent = 0;

  for (;;) {
    const auto now = Clock::now();
    if (sending.empty() && !out.empty() && out.front().notBefore <= now) {
      sending = std::move(out.front().bytes);
      out.pop_front();
      sent = 0;
      lineStart = now;
    }
    int timeoutMs = -1;
    short events = POLLIN;
    if (!sending.empty()) {
      std::size_t due = sending.size();
      if (opt.lineSpeed) due = std::min(sending.size(), std::size_t((now - lineStart) / byteTime) + 1);
      if (due > sent) {
        const ssize_t w = write(master, sending.data() + sent, due - sent);
        if (w > 0) sent += std::size_t(w);
        else if (w < 0 && errno != EAGAIN && errno != EINTR) {
          std::perror("orissim: write");
          return 1;
        }
        if (w < 0 && errno == EAGAIN) events |= POLLOUT;
      }
      if (sent == sending.size()) sending.clear();
      else if (opt.lineSpeed) {
        const auto next = lineStart + byteTime * long(sent);
        timeoutMs = int(std::max<long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count()));
        if (timeoutMs == 0) timeoutMs = 1;
      } else {
        timeoutMs = 5;
      }
    }
    if (sending.empty() && !out.empty()) {
      const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(out.front().notBefore - Clock::now()).count();
      timeoutMs = int(std::max<long>(0, wait));
    }
    pollfd p{master, events, 0};
    const int r = poll(&p, 1, timeoutMs);
    if (r < 0 && errno != EINTR) {
      std::perror("orissim: poll");
      return 1;
    }
    if (r <= 0 || !(p.revents & POLLIN)) continue;
    uint8_t buf[512];
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) continue;
    auto result = instrument.Receive(buf, std::size_t(n), std::time(nullptr));
    for (const auto& c : result.commands)
      if (log.is_open()) log << Printable(c) << std::endl;
    if (opt.noAnswer) continue;
    auto at = Clock::now() + std::chrono::milliseconds(opt.delayMs);
    for (auto& reply : result.replies) {
      if (const auto d = std::find(drop.begin(), drop.end(), reply.command); d != drop.end()) {
        drop.erase(d);
        continue;
      }
      std::string bytes = std::move(reply.bytes);
      if (reply.stream && opt.truncate >= 0 && bytes.size() > std::size_t(opt.truncate)) bytes.resize(std::size_t(opt.truncate));
      if (opt.junk > 0 && !reply.ignorable.empty()) {
        const auto count = std::uniform_int_distribution<long>(1, opt.junk)(junkRng);
        std::uniform_int_distribution<std::size_t> pick(0, reply.ignorable.size() - 1);
        std::string noise;
        for (long j = 0; j < count; ++j) noise += reply.ignorable[pick(junkRng)];
        bytes.insert(0, noise);
      }
      const std::size_t piece = opt.split > 0 ? std::size_t(opt.split) : bytes.size();
      for (std::size_t i = 0; i < bytes.size(); i += piece) {
        out.push_back({bytes.substr(i, piece), at});
        if (opt.split > 0) at += std::chrono::milliseconds(opt.splitGapMs);
      }
    }
  }
  (void)slave;
}
