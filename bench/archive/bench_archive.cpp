// The archive's figures side by side with what they compare against: 1000
// whole-memory files added to SQLite against the bare SQLite C API inserting the
// same rows in one transaction; the same files again; an instrument-year read
// back. The push to PostgreSQL is bench_push's.
#include <sqlite3.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/core/archive.h"
#include "bench/whole_memory_files.h"
#include "measurement/calendar.h"
#include "measurement/rad_writer.h"
#include "measurement/time_code.h"
#include "programs/radgen/sample_set.h"

namespace {

using namespace rad::archive;
using namespace rad::measurement;
using Clock = std::chrono::steady_clock;

// steady_clock does not jump when the system time is set, so differences taken with it are true
// durations.
double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Read once during static initialisation, before main runs; without the variable the run uses 1000
// files.
const int kFiles = std::getenv("RAD_BENCH_FILES") ? std::atoi(std::getenv("RAD_BENCH_FILES")) : 1000;
constexpr int kInstruments = 10;
using rad::bench::kMeasurementsPerFile;

// One year of hourly measurements of one instrument, in downloads of 60 days.
std::vector<std::string> instrumentYear() {
  // 8760 is 365 x 24, and 2010 has no leap day. Steps of 1440 hours give seven files: six full
  // ones and a last one of 8760 - 8640 = 120 hours.
  std::vector<std::string> files;
  const int64_t start = rad::measurement::toSeconds({2010, 1, 1, 0, 0, 0});
  for (int from = 0; from < 8760; from += 1440) {
    const int n = std::min(1440, 8760 - from);
    rad::measurement::RadWriter w(999, 250);
    w.beginBlock(static_cast<uint16_t>(from / 1440 + 1), 2010);
    // A measurement lies between two records, so n measurements need n + 1 stamps, hence h <= n.
    // The last stamp of one file is the first of the next, which leaves no gap between downloads.
    for (int h = 0; h <= n; ++h) w.record(rad::measurement::fromSeconds(start + 3600 * int64_t{from + h}));
    w.endBlock();
    files.emplace_back(w.bytes().begin(), w.bytes().end());
  }
  return files;
}

// Three codes count as success because one helper serves several calls: exec, prepare and open
// return SQLITE_OK, while a step returns SQLITE_DONE or SQLITE_ROW. Anything else ends the process
// at once, so no figure is printed for a load that failed halfway.
void check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    std::exit(1);
  }
}

// The bare C API: the same measurement rows, one prepared INSERT, one transaction.
double bareSqlite(const std::string& path, const std::vector<MeasurementRow>& rows, bool withArchiveKeys) {
  // The table is made before the clock starts; BEGIN, the prepare, the inserts and COMMIT are
  // timed. Returns the seconds taken. The path must name a new database, since CREATE TABLE fails
  // on an existing table.
  sqlite3* db = nullptr;
  check(sqlite3_open(path.c_str(), &db), db);
  std::string create =
      "CREATE TABLE measurement (id INTEGER PRIMARY KEY, instrument INTEGER NOT NULL, sensitivity INTEGER NOT NULL,"
      " series INTEGER NOT NULL, series_index INTEGER NOT NULL, start_code BIGINT NOT NULL, end_code BIGINT NOT NULL,"
      " start_s BIGINT, end_s BIGINT, exposure_s BIGINT NOT NULL, activity BIGINT NOT NULL, flags INTEGER NOT NULL,"
      " file_id BIGINT NOT NULL";
  // The statement is left open above and closed here in one of two ways. With the keys, SQLite
  // maintains two more b-trees for every row inserted; without them it only appends to the table,
  // so the two runs show what the keys cost.
  create += withArchiveKeys ? ", UNIQUE (instrument, start_code, end_code, activity));"
                              " CREATE INDEX measurement_end ON measurement (instrument, end_s);"
                            : ");";
  check(sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr), db);
  const auto t = Clock::now();
  check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
  sqlite3_stmt* st = nullptr;
  // Compiled once and reused for all rows, so SQL parsing does not grow with the row count. The -1
  // tells SQLite to read the text up to its terminating zero.
  check(sqlite3_prepare_v2(db,
                           "INSERT INTO measurement (instrument, sensitivity, series, series_index, start_code,"
                           " end_code, start_s, end_s, exposure_s, activity, flags, file_id)"
                           " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                           -1, &st, nullptr),
        db);
  int64_t file = 0;
  for (const MeasurementRow& m : rows) {
    // Rows carry no file number, so one is counted up wherever a series starts again at index 1:
    // indexes 1, 2, 3, 1, 2 get the file ids 1, 1, 1, 2, 2.
    if (m.seriesIndex == 1) ++file;
    sqlite3_bind_int64(st, 1, m.instrument);
    sqlite3_bind_int64(st, 2, m.sensitivity);
    sqlite3_bind_int64(st, 3, m.series);
    sqlite3_bind_int64(st, 4, m.seriesIndex);
    sqlite3_bind_int64(st, 5, m.startCode);
    sqlite3_bind_int64(st, 6, m.endCode);
    // Both times are optional in a row and are dereferenced here untested, so the rows passed in
    // must have them set.
    sqlite3_bind_int64(st, 7, *m.startS);
    sqlite3_bind_int64(st, 8, *m.endS);
    sqlite3_bind_int64(st, 9, m.exposureS);
    sqlite3_bind_int64(st, 10, m.activity);
    sqlite3_bind_int64(st, 11, m.flags);
    sqlite3_bind_int64(st, 12, file);
    // An INSERT that worked gives SQLITE_DONE. With the unique key in place a repeated row gives a
    // constraint error instead, and check ends the run.
    check(sqlite3_step(st), db);
    // A statement must be reset before it can be bound again. The old bindings survive the reset,
    // but all twelve are overwritten for the next row.
    sqlite3_reset(st);
  }
  // Finalized before the close below, because sqlite3_close refuses with SQLITE_BUSY while a
  // statement is still alive.
  sqlite3_finalize(st);
  // The commit belongs inside the timed part: it is where the transaction is made durable, and
  // leaving it out would flatter the rate.
  check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
  const double s = secondsSince(t);
  sqlite3_close(db);
  return s;
}

// Qt SQL's QSQLITE driver, the road not taken: the same rows, one prepared query, one
// transaction. Negative when the driver is not installed.
double qtSqlite(const std::string& path, const std::vector<MeasurementRow>& rows) {
  // Asked before a connection is added. The caller tells a real time from a missing driver by the
  // sign alone.
  if (!QSqlDatabase::isDriverAvailable("QSQLITE")) return -1;
  double s = 0;
  {
    // The inner block makes db and q go out of scope before removeDatabase is called; Qt wants no
    // live handle or query on a connection when it is removed.
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "bench");
    db.setDatabaseName(QString::fromStdString(path));
    if (!db.open()) return -1;
    QSqlQuery q(db);
    q.exec(
        "CREATE TABLE measurement (id INTEGER PRIMARY KEY, instrument INTEGER NOT NULL, sensitivity INTEGER NOT NULL,"
        " series INTEGER NOT NULL, series_index INTEGER NOT NULL, start_code BIGINT NOT NULL, end_code BIGINT NOT NULL,"
        " start_s BIGINT, end_s BIGINT, exposure_s BIGINT NOT NULL, activity BIGINT NOT NULL, flags INTEGER NOT NULL,"
        " file_id BIGINT NOT NULL, UNIQUE (instrument, start_code, end_code, activity))");
    q.exec("CREATE INDEX measurement_end ON measurement (instrument, end_s)");
    // As in bareSqlite, the schema is already there when the clock starts and the commit falls
    // inside, so the two times can be compared.
    const auto t = Clock::now();
    db.transaction();
    q.prepare(
        "INSERT INTO measurement (instrument, sensitivity, series, series_index, start_code, end_code, start_s,"
        " end_s, exposure_s, activity, flags, file_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    qint64 file = 0;
    for (const MeasurementRow& m : rows) {
      if (m.seriesIndex == 1) ++file;
      // Positions count from 0 here, from 1 in the C API, so each index is one less than its twin
      // in bareSqlite.
      q.bindValue(0, m.instrument);
      q.bindValue(1, m.sensitivity);
      q.bindValue(2, m.series);
      q.bindValue(3, m.seriesIndex);
      // The casts pick a QVariant constructor without ambiguity: int64_t can be a plain long,
      // which is a different type from qint64.
      q.bindValue(4, qint64(m.startCode));
      q.bindValue(5, qint64(m.endCode));
      q.bindValue(6, qint64(*m.startS));
      q.bindValue(7, qint64(*m.endS));
      q.bindValue(8, qint64(m.exposureS));
      q.bindValue(9, qint64(m.activity));
      q.bindValue(10, m.flags);
      q.bindValue(11, file);
      if (!q.exec()) return -1;
    }
    db.commit();
    s = secondsSince(t);
  }
  QSqlDatabase::removeDatabase("bench");
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);  // Qt SQL finds its drivers through it
  // The process id in the name keeps two runs at the same time out of each other's databases.
  const auto dir = std::filesystem::temp_directory_path() / ("bench_archive_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::printf("generating %d whole-memory files of %d measurements, %d instruments\n", kFiles, kMeasurementsPerFile,
              kInstruments);
  const std::vector<std::string> files = rad::bench::wholeMemoryFiles(kFiles, kInstruments);
  // Decoded before any clock runs. The bare loads therefore pay for storing rows alone, while the
  // archive's time also holds the hashing and decoding of the files.
  std::vector<MeasurementRow> rows;
  for (const std::string& f : files) {
    auto m = measurementsOf(f).rows;
    rows.insert(rows.end(), m.begin(), m.end());
  }
  const double n = static_cast<double>(rows.size());
  // The total takes the first file's size for all of them, so it relies on files of equal length.
  std::printf("%zu measurements, %zu bytes of files\n\n", rows.size(), files.size() * files[0].size());

  const double bare = bareSqlite((dir / "bare.sqlite").string(), rows, true);
  const double barePlain = bareSqlite((dir / "plain.sqlite").string(), rows, false);
  const double qt = qtSqlite((dir / "qt.sqlite").string(), rows);

  // Held by pointer so that the archive can be closed by hand before its directory is removed at
  // the end.
  std::unique_ptr<Archive> archive = std::make_unique<Archive>(openSqlite((dir / "archive.sqlite").string(), true));
  auto t = Clock::now();
  // The sum of new measurements is checked against the decoded rows below, so a pass that silently
  // dropped or merged rows cannot print a rate.
  int64_t added = 0;
  for (const std::string& f : files) added += archive->addFile(f, "w.rad", Provenance{}, 0).measurementsNew;
  const double first = secondsSince(t);
  t = Clock::now();
  // Despite its name this counts files reported as new on the second pass. The bytes are the same
  // as before, so it has to stay 0.
  int64_t known = 0;
  for (const std::string& f : files) known += archive->addFile(f, "w.rad", Provenance{}, 0).newFile ? 1 : 0;
  const double again = secondsSince(t);
  if (added != static_cast<int64_t>(rows.size()) || known != 0) {
    std::fprintf(stderr, "wrong counts: %lld added, %lld new on the second pass\n", (long long)added, (long long)known);
    return 1;
  }

  std::printf("SQLite: adding the files (read, hash, decode, store; one transaction a file)\n");
  std::printf("  radarchive library          %7.2f s  %9.0f measurements/s\n", first, n / first);
  std::printf("  bare C API, one transaction %7.2f s  %9.0f rows/s  (same table, same unique key and index)\n", bare,
              n / bare);
  std::printf("  bare C API, no index        %7.2f s  %9.0f rows/s  (same rows, plain table)\n", barePlain,
              n / barePlain);
  if (qt > 0)
    std::printf(
        "  Qt SQL (QSQLITE), one transaction %5.2f s  %9.0f rows/s  (same table and keys; %.0f %% of the bare API)\n",
        qt, n / qt, 100 * bare / qt);
  else
    std::printf("  Qt SQL (QSQLITE): the driver is not installed (Debian libqt6sql6-sqlite)\n");
  // The times are divided the other way round because a rate is the inverse of a time: 2 s bare
  // against 4 s for the library is 100 * 2 / 4 = 50 %.
  std::printf("  rate: %.0f %% of the bare API with the same keys (goal >= 50 %%), %.0f %% of a plain table\n",
              100 * bare / first, 100 * barePlain / first);
  std::printf("  the same files again        %7.2f s  %.1f x faster than the first time (goal >= 10 x)\n\n", again,
              first / again);

  // The year goes in on top of the files already stored and is not timed, so the reads below have
  // to find one instrument among the others.
  for (const std::string& f : instrumentYear()) archive->addFile(f, "y.rad", Provenance{}, 0);
  // Wall time and this thread's CPU time: on a machine shared with other work the
  // second says what the read itself costs.
  std::vector<double> times, cpu;
  std::size_t got = 0;
  for (int i = 0; i < 21; ++i) {
    // The CPU clock is read just outside the wall clock on both sides, so the system calls for it
    // do not add to the wall time.
    timespec c0{}, c1{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c0);
    t = Clock::now();
    got = archive->measurements(999, stampCode(2010, 1, 1, 0, 0, 0), stampCode(2011, 1, 1, 0, 0, 0)).size();
    times.push_back(secondsSince(t));
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c1);
    // The nanosecond part may be negative and the sum still holds: from 1.9 s to 2.1 s it is 1 +
    // (-0.8) = 0.2 s.
    cpu.push_back(static_cast<double>(c1.tv_sec - c0.tv_sec) + 1e-9 * static_cast<double>(c1.tv_nsec - c0.tv_nsec));
  }
  // Each list is sorted by itself, so the median wall time and the median CPU time may come from
  // different runs. Of 21 values index 10 is the middle and index 0 the fastest.
  std::sort(times.begin(), times.end());
  std::sort(cpu.begin(), cpu.end());
  std::printf("SQLite: one instrument-year read back (%zu measurements, archive of %.0f)\n", got, n + 8760);
  std::printf("  median of 21                %7.2f ms wall, fastest %.2f ms, %.2f ms of CPU (goal < 10 ms)\n\n",
              times[10] * 1000, times[0] * 1000, cpu[10] * 1000);

  // Closes the database first, so its files are complete if they are kept and no longer open if
  // they are deleted.
  archive.reset();
  if (std::getenv("RAD_BENCH_KEEP"))
    std::printf("kept %s\n", dir.c_str());
  else
    std::filesystem::remove_all(dir);
  return 0;
}
