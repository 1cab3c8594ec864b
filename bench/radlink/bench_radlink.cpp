// radlink as a station's timer runs it.
//  1. `radlink all` against the simulator at the line's pace (9600 baud, 11 bits a
//     byte): the whole process, the session around the download (`radlink start`),
//     and the download itself as their difference, against the line time of the
//     8196 bytes of the stream (9.39 s).
//  2. From process start to the presence command on the line: the time until "@"
//     can be read on the other side of a pseudo-terminal; median of RAD_BENCH_RUNS (21).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/startup/process_timer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Simulator {
  pid_t pid = 0;
  std::string tty;
  explicit Simulator(const fs::path& link) {
    const std::string l = link.string();
    std::vector<char*> argv = {const_cast<char*>(ORISSIM), const_cast<char*>("--line-speed"),
                               const_cast<char*>("--link"), const_cast<char*>(l.c_str()), nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn(&pid, ORISSIM, &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    for (int i = 0; i < 100 && !fs::exists(link); ++i) usleep(20'000);
    tty = l;
  }
  ~Simulator() {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
};

// Seconds from spawn until "@" arrives on the pty's master side.
double timeToPresence(const std::vector<std::string>& env) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  grantpt(master);
  unlockpt(master);
  const std::string slave = ptsname(master);
  {
    std::ofstream ini(env.back().substr(std::string("XDG_CONFIG_HOME=").size()) + "/radcomm/radcomm.ini");
    ini << "[ports]\nCOM1=" << slave << "\n";
  }
  std::vector<std::string> args = {RADLINK, "--timeout", "1", "status"};
  std::vector<char*> a;
  for (auto& s : args) a.push_back(s.data());
  a.push_back(nullptr);
  std::vector<std::string> envStrings = env;
  for (char** e = environ; *e; ++e) envStrings.emplace_back(*e);
  std::vector<char*> e;
  for (auto& s : envStrings) e.push_back(s.data());
  e.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const auto start = Clock::now();
  pid_t pid = 0;
  posix_spawn(&pid, RADLINK, &fa, nullptr, a.data(), e.data());
  posix_spawn_file_actions_destroy(&fa);
  double seconds = -1;
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 3000) <= 0) break;
    char buf[64];
    const ssize_t n = read(master, buf, sizeof buf);
    if (n > 0 && std::string(buf, std::size_t(n)).find('@') != std::string::npos) {
      seconds = std::chrono::duration<double>(Clock::now() - start).count();
      break;
    }
    if (n <= 0) usleep(1000);  // the slave not open yet
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  close(master);
  return seconds;
}

}  // namespace

int main() {
  const fs::path dir = fs::temp_directory_path() / ("bench-radlink-" + std::to_string(getpid()));
  fs::create_directories(dir / "radcomm");
  const std::vector<std::string> env = {"XDG_CONFIG_HOME=" + dir.string()};
  int failed = 0;

  {
    Simulator sim(dir / "oris");
    const auto session = rad::bench::timeProcess({RADLINK, "--port", sim.tty, "start"});
    const std::string file = (dir / "all.rad").string();
    const auto whole = rad::bench::timeProcess({RADLINK, "--port", sim.tty, "--no-archive", "all", file});
    const double line = 8196.0 * 11 / 9600;
    std::error_code noFile;
    if (!session || !whole || fs::file_size(file, noFile) != 8195) {
      std::printf("radlink all at the line's pace: FAILED\n");
      ++failed;
    } else {
      const double download = *whole - *session;
      std::printf("radlink all at the line's pace: whole process %.2f s, session around it %.2f s\n", *whole, *session);
      std::printf("  the download itself %.2f s = %.4f x the line time of 8196 bytes (%.2f s)\n", download,
                  download / line, line);
    }
  }

  const int runs = rad::bench::runCount(21);
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const double t = timeToPresence(env);
    if (t >= 0) times.push_back(t);
  }
  if (times.empty()) {
    std::printf("process start to the presence command: FAILED\n");
    ++failed;
  } else {
    std::printf(
        "process start to the presence command on the line (COM1 through radcomm.ini), "
        "median of %zu: %.1f ms\n",
        times.size(), rad::bench::median(times) * 1000);
  }
  fs::remove_all(dir);
  return failed ? 1 : 0;
}
