// radplot's graph drawing against gnuplot, a program a user might pick for the same
// picture: the same step plot (same points, same PNG size) drawn by whole processes,
// interleaved in one run; for a file, radreport --plot as a user runs it, too. Prints the median of RAD_BENCH_RUNS runs
// (21) and the ratio. gnuplot-nox must be installed (scripts/bench.sh installs it).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "bench/startup/process_timer.h"
#include "measurement/rad_writer.h"
#include "programs/radgen/sample_set.h"

namespace fs = std::filesystem;

namespace {

// For each case, rad_render_png first writes the step points to a file and a gnuplot script is
// made around them, so both programs draw the same data at this size. Then each command runs once
// untimed and is timed in turn, and the medians are compared. A failed step or a PNG of another
// size drops that case and turns the exit code to 1, while the other case still runs. Everything
// lives in a temporary directory that is removed at the end unless RAD_PEER_KEEP is set.
constexpr int kWidth = 707, kHeight = 328;  // the viewer's graph area

// Width and height from a PNG's IHDR; {0, 0} when it is no PNG.
std::pair<int, int> pngSize(const fs::path& p) {
  // The first 24 bytes reach past the 8-byte signature and the chunk's length and type to two
  // big-endian numbers, width at 16 and height at 20. For 707 the bytes are 00 00 02 C3: 2 x 256 +
  // 195.
  std::ifstream in(p, std::ios::binary);
  unsigned char h[24] = {};
  if (!in.read(reinterpret_cast<char*>(h), sizeof h) || h[1] != 'P' || h[2] != 'N' || h[3] != 'G') return {0, 0};
  auto be = [&](int at) { return int(h[at]) << 24 | int(h[at + 1]) << 16 | int(h[at + 2]) << 8 | int(h[at + 3]); };
  return {be(16), be(20)};
}

// A file that cannot be opened counts 0 lines, which matches no case's points, so a missing data
// file is caught by the caller's comparison.
std::size_t lines(const fs::path& p) {
  std::ifstream in(p);
  std::size_t n = 0;
  for (std::string s; std::getline(in, s);) ++n;
  return n;
}

void writeGnuplotScript(const fs::path& script, const fs::path& data, const fs::path& png) {
  std::ofstream g(script);
  // The first column is seconds since 1970, hence timefmt '%s'. xfix ends the axis at the data
  // instead of the next tic.
  g << "set terminal pngcairo size " << kWidth << "," << kHeight << " font 'Liberation Sans,9'\n"
    << "set output '" << png.string() << "'\n"
    << "unset key\n"
    << "set xdata time\nset timefmt '%s'\nset format x '%d %H:%M'\n"
    << "set ylabel 'Активность Бк/м3'\nset xlabel 'время'\n"
    << "set yrange [0:*]\nset autoscale xfix\n"
    << "plot '" << data.string() << "' using 1:2 with steps lc rgb 'blue'\n";
}

}  // namespace

int main() {
  const int runs = rad::bench::runCount(21);
  // The process id keeps two runs at the same time out of each other's files.
  const fs::path dir = fs::temp_directory_path() / ("rad-peer-" + std::to_string(getpid()));
  fs::create_directories(dir);

  // The largest series a file holds: 1637 records, 1636 measurements, 8194 bytes.
  {
    rad::programs::radgen::Rng rng(11);
    const auto stamps = rad::programs::radgen::simulateSeries({2005, 3, 1, 0, 0, 0}, 1636, 300,
                                                              rad::programs::radgen::kSampleSensitivity, rng);
    rad::measurement::RadWriter w(rad::programs::radgen::kSampleInstrument, rad::programs::radgen::kSampleSensitivity);
    rad::programs::radgen::writeSeries(w, 1, stamps);
    std::ofstream(dir / "largest.rad", std::ios::binary)
        .write(reinterpret_cast<const char*>(w.bytes().data()), std::streamsize(w.bytes().size()));
  }

  struct Case {
    const char* label;
    std::vector<std::string> input;  // what rad_render_png draws from
    // One more than the measurements, since N steps have N + 1 edges: 2000 give 2001.
    std::size_t points;
    std::string file;  // a measurement file radreport draws from, if any
  };
  const Case cases[] = {
      {"2000 measurements (series built in memory)", {"--synthetic", "2000"}, 2001, {}},
      {"1636 measurements (largest .rad file, read and decoded)",
       {(dir / "largest.rad").string()},
       1637,
       (dir / "largest.rad").string()},
  };
  // Without gnuplot there is nothing to compare with, so the run ends with 0, not as a failure.
  if (!rad::bench::timeProcess({"gnuplot", "--version"})) {
    std::printf("bench_peer: gnuplot is not installed (apt-get install gnuplot-nox, or run scripts/bench.sh)\n");
    fs::remove_all(dir);
    return 0;
  }
  const std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen"};
  std::printf("step plot into a %d x %d PNG, whole processes, median of %d interleaved runs\n", kWidth, kHeight, runs);
  int failed = 0;
  int n = 0;
  for (const Case& c : cases) {
    const fs::path data = dir / ("steps" + std::to_string(n) + ".dat");
    const fs::path ours = dir / ("rad" + std::to_string(n) + ".png");
    const fs::path theirs = dir / ("gnuplot" + std::to_string(n) + ".png");
    const fs::path script = dir / ("plot" + std::to_string(n) + ".gp");
    ++n;
    // Untimed preparation: the step points for gnuplot, from the very series drawn.
    std::vector<std::string> prep = {RAD_RENDER_PNG, "--data", data.string()};
    prep.insert(prep.end(), c.input.begin(), c.input.end());
    prep.push_back(ours.string());
    if (!rad::bench::timeProcess(prep, env) || lines(data) != c.points) {
      std::printf("  %s: rad_render_png failed\n", c.label);
      ++failed;
      continue;
    }
    writeGnuplotScript(script, data, theirs);
    // The timed command leaves out --data, so writing the points is not counted. This local does
    // not hide the namespace: a name before :: is looked up only among namespaces, types and
    // templates.
    std::vector<std::string> rad = {RAD_RENDER_PNG};
    rad.insert(rad.end(), c.input.begin(), c.input.end());
    rad.push_back(ours.string());
    const std::vector<std::string> gp = {"gnuplot", script.string()};
    const fs::path reported = dir / ("radreport" + std::to_string(n) + ".png");
    const std::vector<std::string> report = {RADREPORT_BIN, c.file, "--series", "1", "--plot", reported.string()};
    const bool withReport = !c.file.empty();

    std::vector<double> tr, tg, tp;
    bool ok = rad::bench::timeProcess(rad, env) && rad::bench::timeProcess(gp, env) &&
              (!withReport || rad::bench::timeProcess(report, env));  // warm caches
    for (int i = 0; ok && i < runs; ++i) {
      const auto a = rad::bench::timeProcess(rad, env), b = rad::bench::timeProcess(gp, env);
      // The 0.0 stands in when there is no report: the test below asks whether a value is present,
      // not whether it is non-zero, so such a case can still pass.
      const auto d = withReport ? rad::bench::timeProcess(report, env) : std::optional<double>(0.0);
      ok = a && b && d;
      if (ok) {
        tr.push_back(*a);
        tg.push_back(*b);
        tp.push_back(*d);
      }
    }
    // These are the pictures of the last run, since each run overwrites the one before.
    const bool sized = pngSize(ours) == std::pair(kWidth, kHeight) && pngSize(theirs) == std::pair(kWidth, kHeight) &&
                       (!withReport || pngSize(reported) == std::pair(kWidth, kHeight));
    if (!ok || !sized) {
      std::printf("  %s: a run failed or a PNG has the wrong size\n", c.label);
      ++failed;
      continue;
    }
    // A ratio above 1 means gnuplot took longer: 90 ms against 30 ms prints 3.00.
    const double r = rad::bench::median(tr), g = rad::bench::median(tg);
    std::printf("  %s, %zu step points:\n", c.label, c.points);
    std::printf("    rad_render_png %7.1f ms   gnuplot (pngcairo) %7.1f ms   gnuplot / ours = %.2f\n", r * 1e3, g * 1e3,
                g / r);
    if (withReport) {
      const double p = rad::bench::median(tp);
      std::printf("    radreport --plot %5.1f ms   gnuplot (pngcairo) %7.1f ms   gnuplot / radreport = %.2f\n", p * 1e3,
                  g * 1e3, g / p);
    }
  }
  if (std::getenv("RAD_PEER_KEEP"))
    std::printf("  pictures kept in %s\n", dir.c_str());
  else
    fs::remove_all(dir);
  return failed ? 1 : 0;
}
