#pragma once
// Times whole programs: exec to exit, as a user's shell would see them.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace rad::bench {

// One run of a whole program: seconds from spawn to exit, its peak resident memory,
// and whether it exited with status 0.
struct ProcessRun {
  double seconds = 0;
  long peakKb = 0;
  bool ok = false;
};

// Runs argv[0] (a path, or a name looked up in PATH) with this environment plus `extra`
// ("NAME=value", overriding), standard output into `out`, standard error discarded.
inline ProcessRun runProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extra = {},
                             const std::string& out = "/dev/null") {
  std::vector<std::string> env = extra;
  for (char** e = environ; *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    const std::string name(*e, eq ? std::size_t(eq - *e) : std::strlen(*e));
    const bool overridden = std::any_of(extra.begin(), extra.end(), [&](const std::string& x) {
      return x.compare(0, name.size() + 1, name + "=") == 0;
    });
    if (!overridden) env.emplace_back(*e);
  }
  std::vector<char*> a, e;
  for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  for (const auto& s : env) e.push_back(const_cast<char*>(s.c_str()));
  e.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  ProcessRun r;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, a[0], &fa, nullptr, a.data(), e.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return r;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.peakKb = usage.ru_maxrss;
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return r;
}

// Seconds from spawn to exit, output discarded, or nullopt when it could not start or
// did not exit with status 0.
inline std::optional<double> timeProcess(const std::vector<std::string>& argv,
                                         const std::vector<std::string>& extra = {}) {
  const ProcessRun r = runProcess(argv, extra);
  return r.ok ? std::optional<double>(r.seconds) : std::nullopt;
}

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Runs from the environment variable RAD_BENCH_RUNS, else `fallback`.
inline int runCount(int fallback) {
  const char* s = std::getenv("RAD_BENCH_RUNS");
  const int n = s ? std::atoi(s) : 0;
  return n > 0 ? n : fallback;
}

}  // namespace rad::bench
