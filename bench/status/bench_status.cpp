// The network's status over 100 instruments × 1 year of hourly measurements (876 000)
// and a daily download attempt each, beside the instruments' list (what `radarchive
// list` reads), on SQLite and, when RADON_ARCHIVE names one (scripts/bench.sh runs this
// under scripts/postgres.sh run), on PostgreSQL. Goal: status within 200 ms on each.
// Beside the calls in this process, the programs a script runs: `radarchive list` and
// `radarchive status` from spawn to exit on the same archive.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive/core/archive.h"
#include "bench/startup/process_timer.h"
#include "measurement/calendar.h"
#include "measurement/rad_writer.h"
#include "stations/core/station_status.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kInstruments = 100;
constexpr int kHours = 8760;
constexpr int kPerFile = 1440;  // a download of 60 days
constexpr double kGoalMs = 200;
constexpr int64_t kUnixAt2000 = 946684800;

void fill(rad::archive::Archive& a, int64_t now) {
  const int64_t end = now - kUnixAt2000 - 3600;  // UTC as the instruments' zone
  const int64_t start = end - 3600 * int64_t{kHours};
  for (int i = 0; i < kInstruments; ++i) {
    const auto n = static_cast<uint16_t>(1000 + i);
    for (int from = 0; from < kHours; from += kPerFile) {
      const int count = std::min(kPerFile, kHours - from);
      rad::measurement::RadWriter w(n, 250);
      w.beginBlock(static_cast<uint16_t>(from / kPerFile + 1),
                   rad::measurement::fromSeconds(start + 3600 * int64_t{from}).year);
      for (int h = 0; h <= count; ++h) w.record(rad::measurement::fromSeconds(start + 3600 * int64_t{from + h}));
      w.endBlock();
      rad::archive::Provenance p;
      p.origin = rad::archive::Provenance::Origin::Download;
      a.addFile(std::string(w.bytes().begin(), w.bytes().end()),
                std::to_string(n) + "-" + std::to_string(from) + ".rad", p, now - 3600 * int64_t{kHours - from});
    }
    rad::archive::Transaction t(a.db());
    for (int d = 365; d >= 1; --d) {
      rad::archive::DownloadAttempt at;
      at.attemptedAt = now - d * int64_t{86400} + 1800;
      at.instrument = n;
      at.result = d % 30 == 0 ? rad::archive::DownloadAttempt::Result::NothingNew
                              : rad::archive::DownloadAttempt::Result::NewData;
      at.clockOffsetS = (365 - d) % 60;  // set every 60 days, a second a day
      at.port = "/dev/ttyUSB0";
      a.recordAttempt(at);
    }
    t.commit();
  }
}

template <typename F>
double medianMs(F&& f) {
  std::vector<double> ms;
  for (int i = 0; i < 11; ++i) {
    const auto t0 = Clock::now();
    f();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

// Median milliseconds of the whole program, or a negative figure when a run failed.
// status exits 8 or 9 with a row in alarm or attention: a judgement, not a failure.
double programMs(const std::string& db, const char* command, int runs) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    const rad::bench::ProcessRun r = rad::bench::runProcess({RADARCHIVE_BIN, "--db", db, command}, {"TZ=UTC"});
    if (!r.ok && std::string(command) != "status") return -1;
    if (r.seconds <= 0) return -1;
    ms.push_back(r.seconds * 1000);
  }
  return rad::bench::median(ms);
}

bool measure(const char* name, const std::function<std::unique_ptr<rad::archive::Database>()>& connect,
             const std::string& db, int64_t now) {
  const auto t0 = Clock::now();
  fill(*std::make_unique<rad::archive::Archive>(connect()), now);
  std::printf("%s: %d instruments × %d hourly measurements made in %.0f s\n", name, kInstruments, kHours,
              std::chrono::duration<double>(Clock::now() - t0).count());
  rad::archive::Archive a(connect(), false);
  rad::stations::StatusInput in;
  in.now = now;
  std::size_t rows = 0;
  const double status = medianMs([&] { rows = rad::stations::stationStatus(a, in).size(); });
  const double list = medianMs([&] { a.instruments(); });
  const int runs = rad::bench::runCount(7);
  const double listProgram = programMs(db, "list", runs), statusProgram = programMs(db, "status", runs);
  const bool met = status <= kGoalMs && statusProgram > 0 && statusProgram <= kGoalMs;
  std::printf("%s: %zu rows; in this process (median of 11) / the program from spawn to exit (median of %d):\n", name,
              rows, runs);
  std::printf("%s:   status %7.1f ms / %7.1f ms   goal %.0f ms: %s\n", name, status, statusProgram, kGoalMs,
              met ? "met" : "MISSED");
  std::printf("%s:   list   %7.1f ms / %7.1f ms\n", name, list, listProgram);
  return met && rows == kInstruments && listProgram > 0;
}

}  // namespace

int main() {
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  const auto dir = std::filesystem::temp_directory_path() / ("bench_status_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string db = (dir / "archive.sqlite").string();
  bool ok = measure(
      "SQLite", [&] { return rad::archive::openSqlite(db, true); }, db, now);
  std::filesystem::remove_all(dir);
  if (const char* uri = std::getenv("RADON_ARCHIVE"); uri && rad::archive::isPostgresName(uri)) {
    const std::string name = uri;
    ok = measure(
             "PostgreSQL", [&] { return rad::archive::openPostgres(name); }, name, now) &&
         ok;
  } else {
    std::printf("PostgreSQL: not measured (run under scripts/postgres.sh run)\n");
  }
  return ok ? 0 : 1;
}
