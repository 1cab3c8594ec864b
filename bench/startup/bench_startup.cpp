// Start-up of radplot and radcomm to their first shown window: each program is run
// offscreen with RAD_QUIT_AFTER_SHOW=1, which makes it quit once its main window is
// shown, and timed from spawn to exit. Prints the median of RAD_BENCH_RUNS runs (21).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/startup/process_timer.h"

int main() {
  const int runs = rad::bench::runCount(21);
  char home[] = "/tmp/rad-startup-XXXXXX";
  if (!mkdtemp(home)) return 1;
  // An empty configuration: radcomm reads its settings from here, nothing of the user's.
  const std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "RAD_QUIT_AFTER_SHOW=1",
                                        std::string("XDG_CONFIG_HOME=") + home};
  struct Program {
    const char* label;
    std::vector<std::string> argv;
  };
  const Program programs[] = {
      {"radplot, no file", {RADPLOT}},
      {"radplot one-series.rad (graph shown)", {RADPLOT, RAD_SAMPLES "/one-series.rad"}},
      {"radcomm", {RADCOMM}},
  };
  std::printf("start-up to the first shown window, offscreen, median of %d runs\n", runs);
  int failed = 0;
  for (const Program& p : programs) {
    rad::bench::timeProcess(p.argv, env);  // warm the page cache
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
      const auto s = rad::bench::timeProcess(p.argv, env);
      if (!s) {
        std::printf("  %-40s failed to run\n", p.label);
        ++failed;
        break;
      }
      t.push_back(*s);
    }
    if (t.size() == std::size_t(runs))
      std::printf("  %-40s %7.1f ms  (min %.1f, max %.1f)\n", p.label, rad::bench::median(t) * 1e3,
                  *std::min_element(t.begin(), t.end()) * 1e3, *std::max_element(t.begin(), t.end()) * 1e3);
  }
  std::filesystem::remove_all(home);
  return failed ? 1 : 0;
}
