// The archive's costs beside what they compare against, each a ratio of paired runs
// (medians): adding files older than those stored against adding them in order, on
// SQLite and PostgreSQL; a day of a large instrument against a day of a small one;
// `radarchive add` against the sqlite3 shell's .import of the same rows; an
// instrument-year as CSV against `sqlite3 -csv` of the same SELECT; `--plot` against
// gnuplot's step plot, and the peak memory of both (and of radplot --archive); the
// start-up of `radarchive --version`. The data comes from radgen's generator.
// PostgreSQL: RADON_ARCHIVE names a scratch server (scripts/bench.sh starts one).
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "archive/core/archive.h"
#include "archive/core/lookups.h"
#include "bench/startup/process_timer.h"
#include "measurement/calendar.h"
#include "measurement/file_measurements.h"
#include "measurement/rad_writer.h"
#include "measurement/time_code.h"
#include "programs/radgen/sample_set.h"

namespace fs = std::filesystem;
using namespace rad::archive;
using namespace rad::measurement;
using Clock = std::chrono::steady_clock;

namespace {

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Unset, non-numeric, zero and negative values all give the fallback, since atoi returns 0 for
// text without a leading number. "12x" counts as 12.
int envInt(const char* name, int fallback) {
  const char* s = std::getenv(name);
  return s && std::atoi(s) > 0 ? std::atoi(s) : fallback;
}

// The most measurements one series of a whole-memory file holds.
constexpr int kPerFile = (8196 - 4 - 3 - 2) / 5 - 1;

// Neighbouring stamps bound a measurement, so N measurements leave N + 1 stamps; that is why the
// code below writes stamps.size() - 1 for the count.
struct Files {
  std::vector<std::string> bytes;
  std::vector<int64_t> stamps;  // of instrument `first`, every record, in order
};

// `total` measurements of each of `instruments` instruments in whole-memory files,
// one after the other in time, the instruments' files interleaved.
Files wholeMemoryFiles(int instruments, int64_t total, uint16_t first = 500) {
  // Each round of the outer loop writes one file for every instrument, all with the same series
  // number, so the files come out in the order a set of instruments would deliver them.
  Files out;
  // The fixed seed makes the data the same from run to run, so figures can be compared.
  rad::programs::radgen::Rng rng(2024);
  std::vector<int64_t> next(instruments, toSeconds({2001, 1, 1, 0, 0, 0}));
  // All instruments start with the same total and lose the same n in a round, so testing left[0]
  // is enough to end the loop for all of them.
  std::vector<int64_t> left(instruments, total);
  for (int series = 1; left[0] > 0; ++series)
    for (int inst = 0; inst < instruments; ++inst) {
      // The last file takes what remains. kPerFile works out at 8187 / 5 - 1 = 1636, so 10 000
      // measurements make six full files (9816) and a seventh of 184.
      const int n = static_cast<int>(std::min<int64_t>(kPerFile, left[inst]));
      const auto stamps = rad::programs::radgen::simulateSeries(fromSeconds(next[inst]), n, 6000, 250, rng);
      RadWriter w(static_cast<uint16_t>(first + inst), 250);
      rad::programs::radgen::writeSeries(w, static_cast<uint16_t>(series), stamps);
      out.bytes.emplace_back(w.bytes().begin(), w.bytes().end());
      // A later file opens with the stamp that closed the one before, so its first stamp is
      // skipped; otherwise the list would hold it twice and show a measurement of zero length.
      if (inst == 0) out.stamps.insert(out.stamps.end(), stamps.begin() + (out.stamps.empty() ? 0 : 1), stamps.end());
      next[inst] = stamps.back();  // the next series starts where this one ended
      left[inst] -= n;
    }
  return out;
}

// Hourly measurements of `instruments` instruments over `years` years from 2010, in
// downloads of 60 days.
std::vector<std::string> hourlyYears(int instruments, int years) {
  std::vector<std::string> out;
  const int64_t start = toSeconds({2010, 1, 1, 0, 0, 0});
  // Taken from calendar dates, so leap days count: ten years from 2010 are 3652 days, or 87 648
  // hours, which makes 61 files for each instrument.
  const int64_t hours = (toSeconds({2010 + years, 1, 1, 0, 0, 0}) - start) / 3600;
  for (int inst = 0; inst < instruments; ++inst)
    for (int64_t from = 0, series = 1; from < hours; from += 1440, ++series) {
      RadWriter w(static_cast<uint16_t>(700 + inst), 250);
      // The block's year is that of its first record, because a download of 60 days can start in
      // any year of the span and can cross into the next.
      w.beginBlock(static_cast<uint16_t>(series), fromSeconds(start + 3600 * from).year);
      // The bound is inclusive, so neighbouring downloads share a stamp, and it is cut at hours,
      // so the last file ends exactly at the new year after the span.
      for (int64_t h = from; h <= std::min(hours, from + 1440); ++h) w.record(fromSeconds(start + 3600 * h));
      w.endBlock();
      out.emplace_back(w.bytes().begin(), w.bytes().end());
    }
  return out;
}

// The stream is a temporary that closes at the end of the statement, so the file is complete when
// this returns.
void writeFile(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Turns seconds into the text the --from and --to options are given.
std::string codeArg(int64_t seconds) { return codeText(secondsCode(seconds)); }

// This process's resident memory now.
double rssMib() {
  // The line gives the size in kB after the six characters of "VmRSS:"; atof skips the blanks, and
  // 1024 turns kB into MiB. Without such a line the result is 0.
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024;
  return 0;
}

using rad::bench::ProcessRun;
using rad::bench::runProcess;

// Taken by value, so the caller's list keeps its order.
double median(std::vector<double> v) { return rad::bench::median(std::move(v)); }

// Paired runs of two commands, interleaved; the medians and the median of the ratios.
struct Pair {
  // ratio is the median of the single ratios, not a / b. Pairs (2, 1), (9, 3), (4, 4) give the
  // ratios 2, 3, 1 and so 2, while the medians 4 and 3 would give 1.33.
  double a = 0, b = 0, ratio = 0;
  bool ok = true;
};
// The callables return seconds, or a negative number for a failed run. They may also do untimed
// preparation, since only what they return is counted.
template <typename A, typename B>
Pair paired(int runs, A&& a, B&& b) {
  std::vector<double> ta, tb, r;
  Pair p;
  for (int i = 0; i < runs; ++i) {
    // a() finishes before b() starts, and the two run back to back, so a slow spell of the machine
    // tends to hit both halves of a ratio.
    const double x = a(), y = b();
    // A failure does not stop the loop, and its value still enters the medians; callers look at ok
    // and mark the printed line.
    if (x < 0 || y < 0) p.ok = false;
    ta.push_back(x);
    tb.push_back(y);
    r.push_back(x / y);
  }
  p.a = median(ta);
  p.b = median(tb);
  p.ratio = median(r);
  return p;
}

// Turns a failed process into the negative value that paired recognises.
double timed(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}) {
  const ProcessRun r = runProcess(argv, env);
  return r.ok ? r.seconds : -1;
}

// A new database on the scratch server, its URI.
std::string freshPostgres(const std::string& uri, const std::string& name) {
  // FORCE ends sessions still connected to the old database, which would otherwise block the drop.
  // The name goes into the SQL unquoted, so it must be a plain lower-case identifier such as
  // order0.
  openPostgres(uri)->exec("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
  openPostgres(uri)->exec("CREATE DATABASE " + name);
  // The URI has to contain "/radon". Its six characters are swapped for the new name and the rest
  // is kept: a tail of /radon?x=1 becomes /order0?x=1.
  const std::size_t at = uri.find("/radon");
  return uri.substr(0, at) + "/" + name + uri.substr(at + 6);
}

// Adding files in order and in reverse, each into a fresh archive: the whole adds.
void orderFree(const char* label, const Files& f, const std::function<std::unique_ptr<Archive>(int)>& open) {
  // open is called once for each direction and must return an empty archive each time; files left
  // from the first pass would already be known in the second.
  double times[2] = {};
  int64_t conflicts = 0;
  for (int reverse = 0; reverse < 2; ++reverse) {
    // Opened before the clock starts and closed at the end of the pass, so neither the opening nor
    // the closing is counted.
    auto archive = open(reverse);
    const auto t = Clock::now();
    for (std::size_t k = 0; k < f.bytes.size(); ++k) {
      // With three files, k = 0, 1, 2 picks 2, 1, 0 in reverse.
      const std::size_t i = reverse ? f.bytes.size() - 1 - k : k;
      // The generated series follow one another without overlap, so no order of adding should give
      // a conflict; one found in either pass is flagged in the output.
      conflicts += static_cast<int64_t>(archive->addFile(f.bytes[i], "w.rad", Provenance{}, 0).conflicts.size());
    }
    times[reverse] = secondsSince(t);
  }
  std::printf(
      "  %s: %zu whole-memory files in order %.1f s, in reverse %.1f s: reverse / in order = %.2f (goal <= 1.15)%s\n",
      label, f.bytes.size(), times[0], times[1], times[1] / times[0], conflicts ? " CONFLICTS" : "");
}

// One day from the middle of the stamps, read `runs` times from each archive in turn.
void dayRead(const char* label, Archive& big, const Files& bigFiles, Archive& small, const Files& smallFiles) {
  auto day = [](const Files& f) {
    // The middle stamp is rounded down to midnight by taking off the remainder of 86 400 seconds:
    // 200 000 becomes 172 800, and the day runs to 259 200.
    const int64_t mid = f.stamps[f.stamps.size() / 2];
    return std::pair(secondsCode(mid - mid % 86400), secondsCode(mid - mid % 86400 + 86400));
  };
  // The bounds are worked out before the timed reads, and each archive is asked for a day from its
  // own history, since the two differ in length.
  const auto [bf, bt] = day(bigFiles);
  const auto [sf, st] = day(smallFiles);
  std::size_t nb = 0, ns = 0;
  const Pair p = paired(
      21,
      [&] {
        const auto t = Clock::now();
        // 500 is the default first instrument of wholeMemoryFiles, the one whose stamps are
        // recorded. Keeping the count outside the lambda lets it be printed and gives the read a
        // use.
        nb = big.measurements(500, bf, bt).size();
        return secondsSince(t);
      },
      [&] {
        const auto t = Clock::now();
        ns = small.measurements(500, sf, st).size();
        return secondsSince(t);
      });
  std::printf(
      "  %s: one day of an instrument of %zu measurements (%zu read) %.2f ms, of one of %zu (%zu read) %.2f ms:"
      " %.2f x (goal <= 1.2)\n",
      label, bigFiles.stamps.size() - 1, nb, p.a * 1e3, smallFiles.stamps.size() - 1, ns, p.b * 1e3, p.ratio);
}

}  // namespace

int main() {
  const fs::path dir = fs::temp_directory_path() / ("bench_archive_peers_" + std::to_string(getpid()));
  fs::create_directories(dir);
  // An empty result means the program could not be run; the parts that need it are then left out.
  const bool haveGnuplot = rad::bench::timeProcess({"gnuplot", "--version"}).has_value();
  const bool haveSqlite = rad::bench::timeProcess({"sqlite3", "--version"}).has_value();
  const char* pg = std::getenv("RADON_ARCHIVE");
  // The null test has to come first, as the variable may be unset.
  const bool havePg = pg && isPostgresName(pg);
  const int runs = rad::bench::runCount(21);

  // 1. Order: files older than those stored cost what files in order cost.
  std::printf("Adding files older than those stored (library, one transaction a file)\n");
  {
    // By default each of the ten instruments gets 1636 * 3000 / 10 = 490 800 measurements, which
    // is 300 full files, 3000 in all.
    const Files f = wholeMemoryFiles(10, int64_t{kPerFile} * envInt("RAD_BENCH_ORDER_FILES", 3000) / 10);
    // The direction is part of the file name, so the reverse pass never meets the rows of the
    // first one.
    orderFree("SQLite", f, [&](int reverse) {
      const fs::path p = dir / ("order" + std::to_string(reverse) + ".sqlite");
      return std::make_unique<Archive>(openSqlite(p.string(), true));
    });
    if (havePg)
      orderFree("PostgreSQL", f, [&](int reverse) {
        return std::make_unique<Archive>(openPostgres(freshPostgres(pg, "order" + std::to_string(reverse))));
      });
    // Deleted now rather than at the end, to give back the disk space before the larger archives
    // are made.
    fs::remove(dir / "order0.sqlite");
    fs::remove(dir / "order1.sqlite");
  }

  // 2. A day read: bounded by the day, not by the instrument's history.
  std::printf("\nOne day read back (library: rows, sources, conflict marks), median of 21 paired runs\n");
  // big is used again for the graphs in part 6, both its stamps and the database made from it, so
  // it has to outlive this part.
  const Files big = wholeMemoryFiles(1, 1'000'000), small = wholeMemoryFiles(1, 10'000);
  const fs::path bigDb = dir / "big.sqlite";
  {
    // The block closes both archives before other programs open big.sqlite in part 6.
    Archive b(openSqlite(bigDb.string(), true)), s(openSqlite((dir / "small.sqlite").string(), true));
    for (const auto& f : big.bytes) b.addFile(f, "big.rad", Provenance{}, 0);
    for (const auto& f : small.bytes) s.addFile(f, "small.rad", Provenance{}, 0);
    dayRead("SQLite", b, big, s, small);
    if (havePg) {
      Archive pb(openPostgres(freshPostgres(pg, "daybig"))), ps(openPostgres(freshPostgres(pg, "daysmall")));
      for (const auto& f : big.bytes) pb.addFile(f, "big.rad", Provenance{}, 0);
      for (const auto& f : small.bytes) ps.addFile(f, "small.rad", Provenance{}, 0);
      dayRead("PostgreSQL", pb, big, ps, small);
    }
  }

  // 3. radarchive add against the sqlite3 shell's .import of the same rows.
  if (haveSqlite) {
    std::printf(
        "\nAdding 1000 whole-memory files: radarchive add (whole process) / sqlite3 .import of the same rows\n");
    // 100 full files for each of ten instruments: 1000 files and 1 636 000 rows.
    const Files f = wholeMemoryFiles(10, int64_t{kPerFile} * 100);
    const fs::path folder = dir / "files";
    fs::create_directories(folder);
    std::ofstream csv(dir / "rows.csv");
    int64_t rows = 0;
    for (std::size_t i = 0; i < f.bytes.size(); ++i) {
      char name[32];
      // Four padded digits make the order by name the same as the order in which the files were
      // generated, w0000 to w0999.
      std::snprintf(name, sizeof name, "w%04zu.rad", i);
      writeFile(folder / name, f.bytes[i]);
      for (const MeasurementRow& m : measurementsOf(f.bytes[i]).rows) {
        // There is no header line, and .import fills columns by position, so this order must stay
        // that of the CREATE TABLE below. The last value numbers the files from 1.
        csv << m.instrument << ',' << m.sensitivity << ',' << m.series << ',' << m.seriesIndex << ',' << m.startCode
            << ',' << m.endCode << ',' << *m.startS << ',' << *m.endS << ',' << m.exposureS << ',' << m.activity << ','
            << m.flags << ',' << i + 1 << '\n';
        ++rows;
      }
    }
    // Flushes the rows to disk before sqlite3 reads them; without it the tail could still sit in
    // the buffer.
    csv.close();
    // Left without its closing bracket so that the unique key can be added or not. There is no id
    // column, because the CSV has none to fill it.
    const std::string table =
        "CREATE TABLE measurement (instrument INTEGER NOT NULL, sensitivity INTEGER NOT NULL, series INTEGER NOT NULL,"
        " series_index INTEGER NOT NULL, start_code BIGINT NOT NULL, end_code BIGINT NOT NULL, start_s BIGINT,"
        " end_s BIGINT, exposure_s BIGINT NOT NULL, activity BIGINT NOT NULL, flags INTEGER NOT NULL,"
        " file_id BIGINT NOT NULL";
    const int addRuns = envInt("RAD_BENCH_ADD_RUNS", 3);
    const fs::path ours = dir / "add.sqlite", theirs = dir / "import.sqlite";
    const Pair p = paired(
        addRuns,
        [&] {
          // The write-ahead log and its index go together with the database, so every run starts
          // from nothing and no log of an earlier run lies beside a new file.
          fs::remove(ours);
          fs::remove(dir / "add.sqlite-wal");
          fs::remove(dir / "add.sqlite-shm");
          return timed({RADARCHIVE_BIN, "--db", ours.string(), "add", folder.string()});
        },
        [&] {
          fs::remove(theirs);
          // The table is made by a separate process before the timed one, so the time below is the
          // import's alone; if it cannot be made, the pair is marked as failed.
          if (!runProcess(
                   {"sqlite3", theirs.string(), table + ", UNIQUE (instrument, start_code, end_code, activity))"})
                   .ok)
            return -1.0;
          return timed({"sqlite3", theirs.string(), ".import --csv " + (dir / "rows.csv").string() + " measurement"});
        });
    std::printf("  %lld rows: radarchive add %.2f s, sqlite3 .import %.2f s: %.2f x (goal <= 1.2; median of %d)%s\n",
                (long long)rows, p.a, p.b, p.ratio, addRuns, p.ok ? "" : " A RUN FAILED");
    // What the archive's size buys over a plain table of the same rows.
    const fs::path plain = dir / "plain.sqlite";
    runProcess({"sqlite3", plain.string(), table + ")"});
    runProcess({"sqlite3", plain.string(), ".import --csv " + (dir / "rows.csv").string() + " measurement"});
    // Moves what is still in the write-ahead log into the database file, so that the file size
    // measured next covers the whole archive. The archive is the one left by the last timed run.
    runProcess({"sqlite3", ours.string(), "PRAGMA wal_checkpoint(TRUNCATE)"});
    // Decimal megabytes of 10^6 bytes, unlike the MiB used for memory.
    const auto mb = [](const fs::path& file) { return static_cast<double>(fs::file_size(file)) / 1e6; };
    std::printf(
        "  sizes: the archive %.1f MB (the files' own bytes %.1f MB), a plain table of the rows %.1f MB, with"
        " the unique key %.1f MB\n",
        mb(ours), static_cast<double>(f.bytes.size() * f.bytes[0].size()) / 1e6, mb(plain), mb(theirs));
    fs::remove_all(folder);
    fs::remove(plain);
    fs::remove(theirs);
  }

  // 4. One instrument-year as CSV against sqlite3 -csv of the same SELECT.
  if (haveSqlite) {
    std::printf(
        "\nOne instrument-year (8760 hourly measurements) as CSV from 10 instruments x 10 years, median of %d\n", runs);
    const fs::path years = dir / "years.sqlite";
    {
      // Closed at the end of the block, so the commands timed below read a finished database.
      Archive a(openSqlite(years.string(), true));
      for (const std::string& f : hourlyYears(10, 10)) a.addFile(f, "h.rad", Provenance{}, 0);
    }
    std::string select = kPeriodQuery;
    // Each pass replaces the first question mark still left, so the values must stand in the order
    // of the query's parameters. 704 is the fifth of the ten instruments from 700, and 2015 has
    // 8760 hours.
    for (const char* v : {"704", "20150101000000", "20160101000000"}) select.replace(select.find('?'), 1, v);
    const Pair p = paired(
        runs,
        [&] {
          return timed({RADARCHIVE_BIN, "--db", years.string(), "measurements", "--instrument", "704", "--from",
                        "2015-01-01", "--to", "2016-01-01", "--csv", "-"});
        },
        [&] {
          return timed({"sqlite3", "-csv", years.string(), select});
        });
    std::printf("  radarchive measurements --csv %.1f ms, sqlite3 -csv %.1f ms: %.2f x (goal <= 1.1)%s\n", p.a * 1e3,
                p.b * 1e3, p.ratio, p.ok ? "" : " A RUN FAILED");
  }

  // 5. Start-up.
  {
    const Pair p = paired(
        runs,
        [&] {
          return timed({RADARCHIVE_BIN, "--version"});
        },
        [&] {
          // Without sqlite3 a fixed 1.0 takes the place of its time, which keeps the pair valid.
          return haveSqlite ? timed({"sqlite3", "--version"}) : 1.0;
        });
    std::printf("\nStart-up: radarchive --version %.2f ms, sqlite3 --version %.2f ms: %.2f x\n", p.a * 1e3, p.b * 1e3,
                p.ratio);
  }

  // 6. The graph of a period against gnuplot's step plot of the same points, and memory.
  if (haveGnuplot) {
    // A spawned program's peak counts this process's own from before its exec: that is
    // brought down to what it holds now, and said.
    malloc_trim(0);
    // Writing 5 resets the kernel's record of this process's peak memory to what it holds now. The
    // heap is trimmed first so that this is as low as possible.
    std::ofstream("/proc/self/clear_refs") << "5";
    std::printf("\n(the peaks below count at least this process's own %.1f MiB)", rssMib());
    std::printf(
        "\n--plot 1280 x 480 PNG from the archive of 1 000 000 / gnuplot (pngcairo) step plot of the same points\n");
    for (const std::size_t points : {std::size_t{2000}, std::size_t{100'000}, big.stamps.size() - 1}) {
      // Centres the window in the history: 2000 of 1 000 000 points start at 499 000, and the full
      // set starts at 0.
      const std::size_t from = (big.stamps.size() - 1 - points) / 2;
      const fs::path data = dir / "steps.dat", script = dir / "plot.gp", png = dir / "ours.png",
                     theirs = dir / "gnuplot.png";
      {
        // Both streams close at the end of this block, so gnuplot later finds complete files.
        std::ofstream d(data);
        // A line holds a measurement's start and its activity, worked out from its length in whole
        // numbers: 3200 s gives 1 280 000 000 / 800 000 = 1600. Reading stamp i + 1 stays in range
        // because there is one stamp more than there are measurements.
        for (std::size_t i = from; i < from + points; ++i)
          d << big.stamps[i] << ' ' << 1'280'000'000 / (250 * (big.stamps[i + 1] - big.stamps[i])) << '\n';
        std::ofstream g(script);
        g << "set terminal pngcairo size 1280,480 font 'Liberation Sans,9'\nset output '" << theirs.string()
          << "'\nunset key\nset xdata time\nset timefmt '%s'\nset yrange [0:*]\nset autoscale xfix\n"
          << "plot '" << data.string() << "' using 1:2 with steps lc rgb 'blue'\n";
      }
      // Built once outside the timed runs. The period goes from the first point's start to the
      // last point's end, so --plot draws the same measurements that were written for gnuplot.
      const std::vector<std::string> plot = {RADARCHIVE_BIN, "--db",
                                             bigDb.string(), "measurements",
                                             "--instrument", "500",
                                             "--from",       codeArg(big.stamps[from]),
                                             "--to",         codeArg(big.stamps[from + points]),
                                             "--plot",       png.string()};
      const std::vector<std::string> gnuplot = {"gnuplot", script.string()};
      // The larger the graph, the fewer the runs: 5 for the full million, 11 for 100 000 and the
      // normal count for 2000.
      const int n = points > 500'000 ? 5 : points > 50'000 ? 11 : runs;
      // Peaks are gathered beside the times, and the highest of all runs is printed, whereas the
      // times are medians.
      std::vector<long> ourPeak, theirPeak;
      const Pair p = paired(
          n,
          [&] {
            // The offscreen platform lets Qt draw without a display.
            const ProcessRun r = runProcess(plot, {"QT_QPA_PLATFORM=offscreen"});
            ourPeak.push_back(r.peakKb);
            return r.ok ? r.seconds : -1;
          },
          [&] {
            const ProcessRun r = runProcess(gnuplot);
            theirPeak.push_back(r.peakKb);
            return r.ok ? r.seconds : -1;
          });
      std::printf(
          "  %7zu points: --plot %7.1f ms (peak %5.1f MiB), gnuplot %7.1f ms (peak %5.1f MiB): %.2f x (goal <= "
          "1.0)%s\n",
          points, p.a * 1e3, static_cast<double>(*std::max_element(ourPeak.begin(), ourPeak.end())) / 1024, p.b * 1e3,
          static_cast<double>(*std::max_element(theirPeak.begin(), theirPeak.end())) / 1024, p.ratio,
          p.ok ? "" : " A RUN FAILED");
      // Done for the full set alone, so that the peak can be held against the gnuplot figure
      // printed just above it. The run's time is not used.
      if (points == big.stamps.size() - 1) {
        const ProcessRun r = runProcess({RADPLOT_BIN, "--archive", bigDb.string(), "--instrument", "500"},
                                        {"QT_QPA_PLATFORM=offscreen", "RAD_QUIT_AFTER_SHOW=1"});
        std::printf("  radplot --archive, every measurement: peak %.1f MiB%s (goal <= gnuplot's)\n",
                    static_cast<double>(r.peakKb) / 1024, r.ok ? "" : " FAILED");
      }
    }
  } else {
    std::printf("\ngnuplot is not installed (apt-get install gnuplot-nox, or run scripts/bench.sh)\n");
  }
  if (std::getenv("RAD_BENCH_KEEP"))
    std::printf("kept %s\n", dir.c_str());
  else
    fs::remove_all(dir);
  return 0;
}
