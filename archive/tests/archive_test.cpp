// What the archive promises beyond the merge rules: exact bytes back, a schema it
// does not know refused, a killed writer or two writers at once losing and
// doubling nothing, a push cut off and resumed, a station that cannot delete.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <map>
#include <thread>

#include "archive/core/archive.h"
#include "archive/core/lookups.h"
#include "archive/tests/damaged_archives.h"
#include "archive/tests/scratch_archive.h"
#include "archive/texts/archive_texts.h"
#include "measurement/calendar.h"
#include "measurement/rad_writer.h"
#include "programs/radgen/sample_set.h"

namespace rad::archive::test {
namespace {

std::string bytesOf(const rad::measurement::RadWriter& w) { return {w.bytes().begin(), w.bytes().end()}; }

// Growing downloads of one long series, as a station's daily last-series files are:
// file i holds the first 10·(i+1) measurements.
std::vector<int64_t> growingStamps(int files) {
  rad::programs::radgen::Rng rng(11);
  return rad::programs::radgen::simulateSeries({2005, 1, 10, 0, 0, 0}, 10 * files, 1000, 250, rng);
}
std::vector<std::string> growingDownloads(int files, uint16_t instrument = 402) {
  const auto stamps = growingStamps(files);
  std::vector<std::string> out;
  for (int i = 0; i < files; ++i) {
    rad::measurement::RadWriter w(instrument, 250);
    rad::programs::radgen::writeSeries(w, 7, {stamps.begin(), stamps.begin() + 10 * (i + 1) + 1});
    out.push_back(bytesOf(w));
  }
  return out;
}

// The first of growingDownloads at another sensitivity: every measurement a conflict.
std::string disagreeingDownload() {
  rad::programs::radgen::Rng rng(11);
  rad::measurement::RadWriter w(402, 300);
  rad::programs::radgen::writeSeries(w, 7,
                                     rad::programs::radgen::simulateSeries({2005, 1, 10, 0, 0, 0}, 10, 1000, 250, rng));
  return bytesOf(w);
}

// Distinct files of many measurements each, one after the other in time.
std::vector<std::string> separateDownloads(int files, int measurements) {
  std::vector<std::string> out;
  rad::programs::radgen::Rng rng(12);
  int64_t start = rad::measurement::toSeconds({2006, 1, 1, 0, 0, 0});
  for (int i = 0; i < files; ++i) {
    const auto stamps =
        rad::programs::radgen::simulateSeries(rad::measurement::fromSeconds(start), measurements, 1000, 250, rng);
    rad::measurement::RadWriter w(403, 250);
    rad::programs::radgen::writeSeries(w, static_cast<uint16_t>(i + 1), stamps);
    out.push_back(bytesOf(w));
    start = stamps.back() + 600;
  }
  return out;
}

class ArchiveTest : public ::testing::TestWithParam<Dialect> {};

TEST_P(ArchiveTest, ExtractGivesBackTheExactBytes) {
  ScratchArchive scratch(GetParam());
  auto archive = scratch.open();
  std::string every;
  for (int i = 0; i < 1024; ++i) every.push_back(static_cast<char>(i % 256));
  std::vector<std::string> originals = {every, std::string("\0\0\0\0", 4), std::string()};
  for (const auto& f : rad::programs::radgen::makeSampleSet()) originals.emplace_back(f.bytes.begin(), f.bytes.end());
  std::vector<int64_t> ids;
  for (const std::string& b : originals) ids.push_back(archive->addFile(b, "x.rad", Provenance{}, 0).fileId);
  auto again = scratch.open();
  for (std::size_t i = 0; i < originals.size(); ++i) {
    const auto back = again->fileBytes(ids[i]);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, originals[i]) << "file " << i;
  }
  EXPECT_FALSE(again->fileBytes(ids.back() + 100).has_value());
}

TEST_P(ArchiveTest, ProvenanceOfADownloadIsKept) {
  ScratchArchive scratch(GetParam());
  auto archive = scratch.open();
  Provenance p;
  p.origin = Provenance::Origin::Download;
  p.port = "/dev/ttyUSB0";
  p.computerTime = 1'700'000'000;
  p.clockOffsetS = -42;
  const auto files = growingDownloads(2);
  // The byte 0xFF cannot occur in UTF-8 text; the name is expected back with a question mark in
  // its place.
  archive->addFile(files[0], "oris-\xff.rad", p, 1'700'000'100);
  p.incomplete = true;
  const AddResult cut = archive->addFile(files[1], "cut.rad", p, 1'700'000'200);
  EXPECT_EQ(cut.measurementsNew, 0);  // an incomplete download never gives measurements that look whole
  const auto list = archive->files(std::nullopt);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, "oris-?.rad");
  EXPECT_EQ(list[0].provenance.origin, Provenance::Origin::Download);
  EXPECT_EQ(list[0].provenance.port, "/dev/ttyUSB0");
  EXPECT_EQ(list[0].provenance.computerTime, 1'700'000'000);
  EXPECT_EQ(list[0].provenance.clockOffsetS, -42);
  EXPECT_EQ(list[0].addedAt, 1'700'000'100);
  EXPECT_EQ(list[0].measurements, 10);
  EXPECT_TRUE(list[1].provenance.incomplete);
  // The bytes of this file hold 20 measurements, yet the list counts none, because the download
  // was marked incomplete.
  EXPECT_EQ(list[1].measurements, 0);
}

// A version is a whole number the program knows: the very next or a far one is
// newer, anything else (no number, out of range, padded) is no archive of ours.
// Neither is opened nor written to.
TEST_P(ArchiveTest, AVersionOutsideTheKnownRangeIsRefusedAndLeftAlone) {
  const std::string newer = std::to_string(kSchemaVersion + 1);
  const struct {
    std::string value;
    ArchiveError::Kind kind;
    std::string words;
  } cases[] = {
      {newer, ArchiveError::Kind::Newer, "более новой версией"},
      {"99", ArchiveError::Kind::Newer, "более новой версией"},
      {"x", ArchiveError::Kind::Damaged, "версия схемы «x» не целое число"},
      {"", ArchiveError::Kind::Damaged, "версия схемы «» не целое число"},
      {"0", ArchiveError::Kind::Damaged, "не целое число от 1"},
      {"-1", ArchiveError::Kind::Damaged, "не целое число от 1"},
      {" 1", ArchiveError::Kind::Damaged, "не целое число от 1"},
      {"1x", ArchiveError::Kind::Damaged, "не целое число от 1"},
      {"01", ArchiveError::Kind::Damaged, "не целое число от 1"},
      {"12345678901234567890", ArchiveError::Kind::Damaged, "«12345678901234567890»"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("schema '" + c.value + "'");
    ScratchArchive scratch(GetParam());
    {
      auto archive = scratch.open();
      archive->addFile(growingDownloads(1)[0], "a.rad", Provenance{}, 0);
      Statement& s = archive->db().prepare("UPDATE archive_meta SET value = ? WHERE name = 'schema_version'");
      s.bindText(1, c.value);
      s.step();
    }
    try {
      scratch.open();
      ADD_FAILURE() << "the archive was opened";
    } catch (const ArchiveError& e) {
      EXPECT_EQ(e.kind(), c.kind);
      EXPECT_NE(errorText(e).find(c.words), std::string::npos) << errorText(e);
    }
    auto db = scratch.connect();
    Statement& s = db->prepare("SELECT value FROM archive_meta WHERE name = 'schema_version'");
    ASSERT_TRUE(s.step());
    EXPECT_EQ(s.text(0), c.value);
    EXPECT_EQ(rowCount(*db, "measurement"), 10);
  }
}

// An archive of version 2 (one with no longest measurements) gains the longest
// measurement of each instrument when a writer opens it, so that a file added
// afterwards still finds a long one it lies inside; a reader reads it as it is.
TEST_P(ArchiveTest, AnUpgradedArchiveKnowsItsLongestMeasurements) {
  ScratchArchive scratch(GetParam());
  {
    auto archive = scratch.open();
    rad::measurement::RadWriter weeks(402, 250);
    weeks.beginBlock(1, 2005).record({2005, 1, 1, 0, 0, 0}).record({2005, 1, 31, 0, 0, 0}).endBlock();
    archive->addFile(bytesOf(weeks), "weeks.rad", Provenance{}, 0);
    archive->addFile(separateDownloads(1, 20)[0], "other.rad", Provenance{}, 0);
    // As version 2 left it: without the view and tables of every later version.
    archive->db().exec("DROP VIEW IF EXISTS measurement_view");
    const std::size_t atTwo = schemaStatements(GetParam(), 2).size();
    const std::vector<std::string> now = schemaStatements(GetParam());
    for (std::size_t i = now.size(); i-- > atTwo;)
      if (now[i].starts_with("CREATE TABLE "))
        archive->db().exec("DROP TABLE " + now[i].substr(13, now[i].find(' ', 13) - 13));
    archive->db().exec("UPDATE archive_meta SET value = '2' WHERE name = 'schema_version'");
  }
  {
    // A reader, which may not write, reads it as it is.
    Archive reader(GetParam() == Dialect::Sqlite ? openSqlite(scratch.name(), false) : openPostgres(scratch.name()),
                   false);
    EXPECT_EQ(reader.schemaVersion(), 2);
    EXPECT_EQ(reader.measurements(402, std::nullopt, std::nullopt).size(), 1u);
  }
  auto archive = scratch.open();
  EXPECT_EQ(archive->schemaVersion(), kSchemaVersion);
  Statement& s = archive->db().prepare("SELECT instrument, seconds FROM measurement_longest ORDER BY instrument");
  ASSERT_TRUE(s.step());
  EXPECT_EQ(s.integer(0), 402);
  EXPECT_EQ(s.integer(1), 30 * 86400);
  ASSERT_TRUE(s.step());
  EXPECT_EQ(s.integer(0), 403);
  // A day in the middle of the thirty: one conflict a measurement.
  EXPECT_EQ(archive->addFile(growingDownloads(1, 402)[0], "day.rad", Provenance{}, 0).conflicts.size(), 10u);
}

// What a publish target has acknowledged: per target and instrument, never moved back;
// what is after it comes by start, also when a later file brought older measurements.
TEST_P(ArchiveTest, PublishMarksAdvanceOnlyAndWhatFollowsComesInTimeOrder) {
  ScratchArchive scratch(GetParam());
  auto archive = scratch.open();
  auto hourly = [](int month) {
    rad::measurement::RadWriter w(405, 250);
    w.beginBlock(1, 2006);
    for (int h = 0; h < 5; ++h) w.record({2006, month, 1, h, 0, 0});
    w.endBlock();
    return bytesOf(w);
  };
  archive->addFile(hourly(2), "february.rad", Provenance{}, 0);
  int64_t lastOfFebruary = 0;
  archive->eachMeasurementAfter(405, 0, [&](const StoredMeasurement& m) { lastOfFebruary = m.id; });
  archive->addFile(hourly(1), "january.rad", Provenance{}, 0);
  std::vector<int64_t> starts;
  archive->eachMeasurementAfter(405, 0, [&](const StoredMeasurement& m) { starts.push_back(m.row.startCode); });
  ASSERT_EQ(starts.size(), 8u);
  EXPECT_TRUE(std::is_sorted(starts.begin(), starts.end()));
  int64_t after = 0;
  archive->eachMeasurementAfter(405, lastOfFebruary, [&](const StoredMeasurement&) { ++after; });
  EXPECT_EQ(after, 4) << "only January's came after February's";

  const std::string target = "mqtt://broker:1883/radon";
  EXPECT_EQ(archive->publishMark(target, 405), 0);
  archive->advancePublishMark(target, 405, lastOfFebruary, 100);
  archive->advancePublishMark(target, 405, lastOfFebruary - 2, 200);  // a slower run's: never back
  archive->advancePublishMark("mqtt://broker:1883/other", 405, 1, 100);
  EXPECT_EQ(scratch.open()->publishMark(target, 405), lastOfFebruary);
  EXPECT_EQ(archive->publishMark("mqtt://broker:1883/other", 405), 1);
  EXPECT_EQ(archive->publishMark(target, 406), 0);
  EXPECT_EQ(archive->lastMeasured(405)->row.startCode, starts[7]) << "February's last ends last";
}

// The plans of the look-ups that must not grow with the history: every index range
// closed on both sides, no scan, and no search on the instrument alone.
std::vector<std::string> planOf(Database& db, const char* sql, const std::vector<int64_t>& values) {
  const bool pg = db.dialect() == Dialect::Postgres;
  // A small table is scanned whatever its indexes; the plan asked for is that of a large one.
  if (pg) db.exec("SET enable_seqscan = off");
  Statement& s = db.prepare((pg ? "EXPLAIN " : "EXPLAIN QUERY PLAN ") + std::string(sql));
  for (std::size_t i = 0; i < values.size(); ++i) s.bind(static_cast<int>(i + 1), values[i]);
  std::vector<std::string> lines;
  while (s.step()) lines.push_back(s.text(pg ? 0 : 3));
  return lines;
}

// The conditions of each index look-up of a plan: "instrument=? AND end_s>? AND end_s<?".
std::vector<std::string> indexConditions(const std::vector<std::string>& plan, Dialect dialect) {
  std::vector<std::string> out;
  for (const std::string& line : plan) {
    const std::size_t at = dialect == Dialect::Sqlite ? line.find(" (") : line.find("Index Cond: (");
    if (at == std::string::npos || (dialect == Dialect::Sqlite && line.find("SEARCH") == std::string::npos)) continue;
    out.push_back(line.substr(at));
  }
  return out;
}

void expectBounded(const std::vector<std::string>& plan, Dialect dialect, const std::vector<std::string>& wanted) {
  std::string all;
  for (const std::string& line : plan) all += line + "\n";
  SCOPED_TRACE(all);
  EXPECT_EQ(all.find(dialect == Dialect::Sqlite ? "SCAN" : "Seq Scan"), std::string::npos);
  EXPECT_EQ(all.find("TEMP B-TREE"), std::string::npos);  // sorted by the index itself
  for (const std::string& c : indexConditions(plan, dialect)) {
    const bool lower = c.find('>') != std::string::npos, upper = c.find('<') != std::string::npos;
    EXPECT_EQ(lower, upper) << c;
    EXPECT_TRUE(lower || c.find("id") != std::string::npos) << c;  // else an equality on an id
  }
  for (const std::string& w : wanted) EXPECT_NE(all.find(w), std::string::npos) << w;
}

TEST_P(ArchiveTest, OverlapAndPeriodLookUpsAreBoundedOnBothSides) {
  ScratchArchive scratch(GetParam());
  auto archive = scratch.open();
  for (const std::string& f : separateDownloads(5, 200)) archive->addFile(f, "d.rad", Provenance{}, 0);
  Database& db = archive->db();
  const bool sqlite = GetParam() == Dialect::Sqlite;
  expectBounded(planOf(db, kOverlapQuery, {403, 100, 300, 200}), GetParam(),
                {sqlite ? "measurement_end (instrument=? AND end_s>? AND end_s<?)"
                        : "Index Cond: ((instrument = 403) AND (end_s > '100'::bigint) AND (end_s < '300'::bigint))"});
  expectBounded(
      planOf(db, kPeriodQuery, {403, 20060101000000, 20060102000000}), GetParam(),
      sqlite ? std::vector<std::string>{"(instrument=? AND start_code>? AND start_code<?)", "(measurement_id=?)",
                                        "(existing_id=?)", "(new_id=?)"}
             : std::vector<std::string>{
                   "Index Cond: ((instrument = 403) AND (start_code >= '20060101000000'::bigint) AND (start_code < "
                   "'20060102000000'::bigint))",
                   "(measurement_id = m.id)", "(existing_id = m.id)", "(new_id = m.id)"});
}

// A statement that cannot be prepared midway through an add (the schema changed
// under the program) fails that add as the archive's error and leaves the archive
// and the connection as they were: the same add again fails the same way.
TEST_P(ArchiveTest, AStatementThatCannotBePreparedFailsTheAddAlone) {
  const auto files = growingDownloads(2);
  // PostgreSQL's view of the measurements reads the conflicts.
  const std::string cascade = GetParam() == Dialect::Postgres ? " CASCADE" : "";
  const struct {
    std::string broken;
    std::string added;
  } cases[] = {
      {"ALTER TABLE measurement RENAME COLUMN exposure_s TO e2", files[1]},
      {"DROP TABLE measurement_source", files[1]},
      {"DROP TABLE measurement_conflict" + cascade, disagreeingDownload()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.broken);
    ScratchArchive scratch(GetParam());
    auto archive = scratch.open();
    archive->addFile(files[0], "a.rad", Provenance{}, 0);
    archive->db().exec(c.broken);
    for (int attempt = 0; attempt < 2; ++attempt) {
      try {
        archive->addFile(c.added, "b.rad", Provenance{}, 0);
        ADD_FAILURE() << "added into a broken schema";
      } catch (const ArchiveError& e) {
        EXPECT_EQ(e.fault().cause, ArchiveFault::Cause::Database);
        EXPECT_EQ(errorText(e).rfind("Ошибка архива " + e.fault().where + ": ", 0), 0u) << errorText(e);
      }
    }
    EXPECT_EQ(rowCount(archive->db(), "archive_file"), 1);
    EXPECT_EQ(rowCount(archive->db(), "measurement"), 10);
  }
}

// A database of something else is refused with what is in it, and its file is not
// touched: not even switched to WAL mode, which writes its header.
TEST_P(ArchiveTest, ADatabaseOfSomethingElseIsNotTouched) {
  const bool pg = GetParam() == Dialect::Postgres;
  ScratchArchive scratch(GetParam());
  // In SQLite's own journal mode, as sqlite3 leaves a database it made.
  scratch.connect()->exec(pg ? "CREATE TABLE notes (text TEXT)"
                             : "PRAGMA journal_mode=DELETE; CREATE TABLE notes (text TEXT)");
  const std::string before = pg ? "" : fileBytes(scratch.name());
  try {
    scratch.open();
    ADD_FAILURE() << "another database was taken for an archive";
  } catch (const ArchiveError& e) {
    EXPECT_EQ(e.kind(), ArchiveError::Kind::Damaged);
    EXPECT_EQ(e.fault().objects,
              (std::vector<SchemaObject>{{SchemaObject::Kind::Table, "notes", SchemaObject::Fault::Foreign}}));
  }
  if (!pg) EXPECT_EQ(fileBytes(scratch.name()), before);
  EXPECT_FALSE(scratch.connect()->tableExists("archive_meta"));
}

// An archive holding what it does not make (another's table, index, view, trigger or
// rule), or lacking or changing one of its own, is refused at every open, by a writer
// and a reader, before anything is written. PostgreSQL compares its schema's tables,
// views, triggers and rules, not columns or indexes.
TEST_P(ArchiveTest, AnArchiveWithObjectsNotItsOwnIsRefusedAtOpen) {
  using Kind = SchemaObject::Kind;
  using Fault = SchemaObject::Fault;
  const bool pg = GetParam() == Dialect::Postgres;
  const struct {
    std::string sqlite, postgres;  // empty: not this backend's case
    SchemaObject found;
  } cases[] = {
      {"CREATE TABLE notes (text TEXT)", "CREATE TABLE notes (text TEXT)", {Kind::Table, "notes", Fault::Foreign}},
      {"CREATE VIEW recent AS SELECT * FROM measurement",
       "CREATE VIEW recent AS SELECT * FROM measurement",
       {Kind::View, "recent", Fault::Foreign}},
      {"CREATE TRIGGER wipe AFTER INSERT ON measurement BEGIN DELETE FROM measurement WHERE id = new.id; END",
       "CREATE FUNCTION wipe() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN DELETE FROM measurement WHERE id = NEW.id;"
       " RETURN NULL; END$$; CREATE TRIGGER wipe AFTER INSERT ON measurement FOR EACH ROW EXECUTE FUNCTION wipe()",
       {Kind::Trigger, "wipe", Fault::Foreign}},
      {"", "CREATE RULE keep_none AS ON INSERT TO measurement DO INSTEAD NOTHING", {Kind::Rule, "keep_none"}},
      {"CREATE INDEX by_activity ON measurement (activity)", "", {Kind::Index, "by_activity", Fault::Foreign}},
      {"DROP INDEX measurement_end", "", {Kind::Index, "measurement_end", Fault::Missing}},
      {"DROP TABLE measurement_conflict",
       "DROP TABLE measurement_conflict CASCADE",  // and the view that reads it
       {Kind::Table, "measurement_conflict", Fault::Missing}},
      {"ALTER TABLE measurement RENAME COLUMN exposure_s TO e2", "", {Kind::Table, "measurement", Fault::Changed}},
      // The view of the measurements is the archive's own, with nothing added to it.
      {"", "DROP VIEW measurement_view", {Kind::View, "measurement_view", Fault::Missing}},
      {"",
       "DROP VIEW measurement_view; CREATE TABLE measurement_view (x INTEGER)",
       {Kind::Table, "measurement_view", Fault::Changed}},
      {"",
       "CREATE RULE none_read AS ON INSERT TO measurement_view DO INSTEAD NOTHING",
       {Kind::Rule, "none_read", Fault::Foreign}},
      {"", "DROP TABLE station_zone CASCADE", {Kind::Table, "station_zone", Fault::Missing}},
  };
  for (const auto& c : cases) {
    const std::string& sql = pg ? c.postgres : c.sqlite;
    if (sql.empty()) continue;
    SCOPED_TRACE(sql);
    ScratchArchive scratch(GetParam());
    scratch.open()->addFile(growingDownloads(1)[0], "a.rad", Provenance{}, 0);
    scratch.connect()->exec(sql);
    const std::string before = pg ? "" : fileBytes(scratch.name());
    for (const bool writer : {true, false}) {
      try {
        Archive archive(scratch.connect(), writer);
        ADD_FAILURE() << "opened";
      } catch (const ArchiveError& e) {
        EXPECT_EQ(e.fault().cause, ArchiveFault::Cause::ForeignObjects);
        EXPECT_NE(std::find(e.fault().objects.begin(), e.fault().objects.end(), c.found), e.fault().objects.end())
            << errorText(e);
        EXPECT_NE(errorText(e).find("«" + c.found.name + "»"), std::string::npos) << errorText(e);
      }
    }
    if (!pg) EXPECT_EQ(fileBytes(scratch.name()), before);
    EXPECT_EQ(rowCount(*scratch.connect(), "measurement"), 10);
  }
  // SQLite's own objects are its business: ANALYZE's statistics leave the archive ours,
  // which a writer has put in WAL mode.
  if (!pg) {
    ScratchArchive scratch(GetParam());
    scratch.open()->db().exec("ANALYZE");
    EXPECT_NO_THROW(scratch.open());
    const auto db = scratch.connect();
    Statement& mode = db->prepare("PRAGMA journal_mode");
    ASSERT_TRUE(mode.step());
    EXPECT_EQ(mode.text(0), "wal");
  }
}

// A trigger that appears once the archive is open and deletes what the add writes
// (its new measurements, the sources or the conflicts it names) fails the add: its
// counts are of the rows there, never of those sent.
TEST_P(ArchiveTest, AnAddWhoseRowsAreTakenAwayIsRefusedWhole) {
  const bool pg = GetParam() == Dialect::Postgres;
  const auto files = growingDownloads(2);
  const struct {
    std::string table, doomed, added;
  } cases[] = {
      {"measurement", "id = NEW.id", files[1]},
      {"measurement_source", "file_id = NEW.file_id", files[1]},
      {"measurement_conflict", "file_id = NEW.file_id", disagreeingDownload()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    ScratchArchive scratch(GetParam());
    auto archive = scratch.open();
    archive->addFile(files[0], "a.rad", Provenance{}, 0);
    archive->db().exec(pg ? "CREATE FUNCTION wipe() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN DELETE FROM " +
                                c.table + " WHERE " + c.doomed +
                                "; RETURN NULL; END$$; CREATE TRIGGER wipe AFTER INSERT ON " + c.table +
                                " FOR EACH ROW EXECUTE FUNCTION wipe()"
                          : "CREATE TRIGGER wipe AFTER INSERT ON " + c.table + " BEGIN DELETE FROM " + c.table +
                                " WHERE " + c.doomed + "; END");
    try {
      archive->addFile(c.added, "b.rad", Provenance{}, 0);
      ADD_FAILURE() << "added";
    } catch (const ArchiveError& e) {
      EXPECT_EQ(e.fault().cause, ArchiveFault::Cause::NotKept) << errorText(e);
    }
    EXPECT_EQ(rowCount(archive->db(), "archive_file"), 1);
    EXPECT_EQ(rowCount(archive->db(), "measurement"), 10);
  }
}

// A writer killed in the middle of adding leaves every file either whole or absent,
// and the archive usable.
TEST_P(ArchiveTest, AWriterKilledMidwayLeavesTheArchiveAsBefore) {
  ScratchArchive scratch(GetParam());
  const auto files = separateDownloads(150, 300);
  scratch.open();  // the schema, before two processes share the archive
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    try {
      auto archive = scratch.open();
      for (const std::string& f : files) archive->addFile(f, "f.rad", Provenance{}, 0);
    } catch (...) {
    }
    _exit(0);
  }
  {
    auto watcher = scratch.connect();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (rowCount(*watcher, "archive_file") < 5 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the writer finished before it could be killed";

  auto archive = scratch.open();
  const int64_t stored = rowCount(archive->db(), "archive_file");
  EXPECT_GE(stored, 5);
  EXPECT_LT(stored, 150);
  EXPECT_EQ(rowCount(archive->db(), "measurement"), stored * 300);
  const CheckReport check = archive->check();
  EXPECT_TRUE(check.problems.empty()) << problemText(check.problems.front());
  for (const std::string& f : files) archive->addFile(f, "f.rad", Provenance{}, 0);
  EXPECT_EQ(rowCount(archive->db(), "measurement"), 150 * 300);
}

TEST_P(ArchiveTest, TwoWritersAtOnceNeitherDoubleNorLose) {
  ScratchArchive scratch(GetParam());
  const auto files = growingDownloads(30);
  scratch.open();
  auto writer = [&](bool reverse, std::string& failure) {
    try {
      auto archive = scratch.open();
      for (std::size_t i = 0; i < files.size(); ++i)
        archive->addFile(files[reverse ? files.size() - 1 - i : i], "g.rad", Provenance{}, 0);
    } catch (const std::exception& e) {
      failure = e.what();
    }
  };
  std::string failA, failB;
  std::thread a(writer, false, std::ref(failA)), b(writer, true, std::ref(failB));
  a.join();
  b.join();
  EXPECT_EQ(failA, "");
  EXPECT_EQ(failB, "");
  auto archive = scratch.open();
  EXPECT_EQ(rowCount(archive->db(), "archive_file"), 30);
  EXPECT_EQ(rowCount(archive->db(), "measurement"), 300);
  EXPECT_EQ(rowCount(archive->db(), "measurement_conflict"), 0);
  // Measurement j·10+k is in files j..29 : every source once.
  EXPECT_EQ(rowCount(archive->db(), "measurement_source"), 30 * 31 / 2 * 10 - 300);
  const CheckReport check = archive->check();
  EXPECT_TRUE(check.problems.empty()) << problemText(check.problems.front());
}

// Gaps: a pause longer than asked for, and every place where a series ends.
TEST_P(ArchiveTest, GapsAndSeriesEnds) {
  ScratchArchive scratch(GetParam());
  auto archive = scratch.open();
  auto hourly = [](rad::measurement::RadWriter& w, uint16_t series, const rad::measurement::CivilTime& start, int n) {
    w.beginBlock(series, start.year);
    for (int h = 0; h <= n; ++h)
      w.record(rad::measurement::fromSeconds(rad::measurement::toSeconds(start) + 3600 * int64_t{h}));
    w.endBlock();
  };
  rad::measurement::RadWriter a(404, 250), b(404, 250);
  hourly(a, 3, {2008, 5, 1, 0, 0, 0}, 5);   // to 05:00
  hourly(a, 4, {2008, 5, 1, 5, 0, 0}, 2);   // at once, to 07:00
  hourly(b, 4, {2008, 5, 1, 10, 0, 0}, 2);  // three hours later, same series number
  archive->addFile(bytesOf(a), "a.rad", Provenance{}, 0);
  archive->addFile(bytesOf(b), "b.rad", Provenance{}, 0);
  auto gaps = archive->gaps(404, 3600);
  ASSERT_EQ(gaps.size(), 2u);
  EXPECT_TRUE(gaps[0].seriesEnds);
  EXPECT_EQ(gaps[0].seconds, 0);
  EXPECT_EQ(gaps[0].fromCode, 20080501050000);
  EXPECT_FALSE(gaps[1].seriesEnds);
  EXPECT_EQ(gaps[1].seconds, 3 * 3600);
  EXPECT_EQ(gaps[1].fromCode, 20080501070000);
  EXPECT_EQ(gaps[1].toCode, 20080501100000);
  gaps = archive->gaps(404, 3 * 3600);
  ASSERT_EQ(gaps.size(), 1u);
  EXPECT_TRUE(gaps[0].seriesEnds);
}

// check finds what it is there for: a file whose bytes changed, a lost source, a
// measurement that names a file it does not come from, one that no file holds.
TEST_P(ArchiveTest, CheckFindsChangedBytesAndWrongSources) {
  ScratchArchive scratch(GetParam());
  auto archive = scratch.open();
  const auto files = growingDownloads(3);
  for (const std::string& f : files) archive->addFile(f, "c.rad", Provenance{}, 0);
  ASSERT_TRUE(archive->check().problems.empty());
  Database& db = archive->db();
  Statement& bytes = db.prepare("UPDATE archive_file SET bytes = ? WHERE id = 1");
  bytes.bindBlob(1, files[1]);
  bytes.step();
  db.exec("DELETE FROM measurement_source WHERE file_id = 3");
  auto lastId = [&db] {
    Statement& s = db.prepare("SELECT max(id) FROM measurement");
    s.step();
    return std::to_string(s.integer(0));
  };
  const std::string onlyInFile3 = lastId();
  db.exec("INSERT INTO measurement_source (measurement_id, file_id) VALUES (" + onlyInFile3 + ", 2)");
  // A measurement of the first hour with its activity changed, as if file 2 gave it.
  db.exec(
      "INSERT INTO measurement (instrument, sensitivity, series, series_index, start_code, end_code, start_s, end_s,"
      " exposure_s, activity, flags, file_id) SELECT instrument, sensitivity, series, series_index, start_code,"
      " end_code, start_s, end_s, exposure_s, activity + 1, flags, 2 FROM measurement WHERE id = 1");
  const std::string invented = lastId();
  std::string all;
  for (const CheckProblem& p : archive->check().problems) all += problemText(p) + "\n";
  EXPECT_NE(all.find("файл 1: SHA-256 не совпадает"), std::string::npos) << all;
  EXPECT_NE(all.find("файл 1: размер не совпадает"), std::string::npos) << all;
  EXPECT_NE(all.find("файл 3 не указан среди источников"), std::string::npos) << all;
  for (const std::string& id : {onlyInFile3, invented})
    EXPECT_NE(all.find("измерение " + id + ": файл 2 указан источником, но его не содержит"), std::string::npos) << all;
}

// check derives every column of every measurement and every conflict from the stored
// bytes: each change made behind the archive's back is told, naming the measurement and
// what changed, and nothing else is. The archive: growingDownloads(3), then file 4 with
// the first ten measurements again at another sensitivity (ten conflicts), file 5 those
// ten as another series (the same measurements, whose series is their first file's).
TEST_P(ArchiveTest, CheckFindsEveryChangedColumnAndConflict) {
  const struct {
    const char* name;
    std::string sql;  // {M}: measurement 5 of file 1, {T}: its twin of file 4, {N}: measurement 6 of file 1
    std::vector<std::string> told;
    std::size_t problems;
  } cases[] = {
      {"Sensitivity",
       "UPDATE measurement SET sensitivity = 1 WHERE id = {M}",
       {"измерение {M}: чувствительность в архиве 1, а файл 1 даёт 250"},
       1},
      {"Series",
       "UPDATE measurement SET series = 9 WHERE id = {M}",
       {"измерение {M}: серия в архиве 9, а файл 1 даёт 7"},
       1},
      {"SeriesIndex",
       "UPDATE measurement SET series_index = 9 WHERE id = {M}",
       {"измерение {M}: номер в серии в архиве 9, а файл 1 даёт 5"},
       1},
      {"StartCode",
       "UPDATE measurement SET start_code = start_code - 1 WHERE id = {M}",
       {"измерение {M}: отметка начала в архиве "},
       1},
      {"EndCode",
       "UPDATE measurement SET end_code = end_code + 1 WHERE id = {M}",
       {"измерение {M}: отметка конца в архиве "},
       1},
      {"Start",
       "UPDATE measurement SET start_s = start_s - 86400 WHERE id = {M}",
       {"измерение {M}: начало в архиве 2005-"},
       1},
      {"NoStart",
       "UPDATE measurement SET start_s = NULL WHERE id = {M}",
       {"измерение {M}: начало в архиве нет, а файл 1 даёт 2005-"},
       1},
      {"End", "UPDATE measurement SET end_s = end_s + 1 WHERE id = {M}", {"измерение {M}: конец в архиве 2005-"}, 1},
      {"Exposure",
       "UPDATE measurement SET exposure_s = 1 WHERE id = {M}",
       {"измерение {M}: экспозиция в архиве 1 с, а файл 1 даёт "},
       1},
      {"Activity",
       "UPDATE measurement SET activity = activity + 1 WHERE id = {M}",
       {"измерение {M}: активность в архиве "},
       1},
      {"Flags",
       "UPDATE measurement SET flags = 2 WHERE id = {M}",
       {"измерение {M}: признаки в архиве 2, а файл 1 даёт 0"},
       1},
      {"Instrument",
       "UPDATE measurement SET instrument = 999 WHERE id = {M}",
       {"измерение {M}: прибор в архиве 999, а файл 1 даёт 402"},
       1},
      {"FirstFile",
       "UPDATE measurement SET file_id = 2 WHERE id = {M}",
       {"измерение {M}: файл 1 не указан среди источников"},
       1},
      {"SeveralAtOnce",
       "UPDATE measurement SET exposure_s = 1, start_s = start_s - 86400, flags = 0, sensitivity = 1 WHERE id = {M}",
       {"измерение {M}: экспозиция в архиве 1 с", "измерение {M}: начало в архиве",
        "измерение {M}: чувствительность в архиве 1"},
       3},
      {"FileInstrument",
       "UPDATE archive_file SET instrument = 403 WHERE id = 1",
       {"файл 1: прибор в архиве 403, а заголовок файла даёт 402"},
       1},
      {"NoConflicts",
       "DELETE FROM measurement_conflict",
       {"измерений {M} и {T} расходятся ({T} из файла 4), но конфликт не записан"},
       10},
      {"InventedConflict",
       "INSERT INTO measurement_conflict (existing_id, new_id, file_id) VALUES ({M}, {N}, 1)",
       {"записан конфликт измерений {M} и {N} (файл 1), которого файлы не дают"},
       1},
      {"ConflictOfNoMeasurement",
       "INSERT INTO measurement_conflict (existing_id, new_id, file_id) VALUES ({M}, 99999, 4)",
       {"записан конфликт измерений {M} и 99999 (файл 4), которого файлы не дают"},
       1},
      {"ConflictWithNoMeasurementBefore",
       "INSERT INTO measurement_conflict (existing_id, new_id, file_id) VALUES (99999, {T}, 4)",
       {"записан конфликт измерений 99999 и {T} (файл 4), которого файлы не дают"},
       1},
      {"ConflictFile",
       "UPDATE measurement_conflict SET file_id = 2 WHERE new_id = {T}",
       {"конфликт измерений {M} и {T}: записан файл 2, а измерение {T} из файла 4"},
       1},
      {"ConflictSide",
       "UPDATE measurement_conflict SET existing_id = {N} WHERE new_id = {T}",
       {"записан конфликт измерений {N} и {T} (файл 4), которого файлы не дают",
        "измерений {M} и {T} расходятся ({T} из файла 4), но конфликт не записан"},
       2},
  };
  const auto stamps = growingStamps(3);
  rad::measurement::RadWriter other(402, 300);
  rad::programs::radgen::writeSeries(other, 7, {stamps.begin(), stamps.begin() + 11});
  rad::measurement::RadWriter renumbered(402, 250);
  rad::programs::radgen::writeSeries(renumbered, 8, {stamps.begin(), stamps.begin() + 11});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchArchive scratch(GetParam());
    auto archive = scratch.open();
    for (const std::string& f : growingDownloads(3)) archive->addFile(f, "c.rad", Provenance{}, 0);
    ASSERT_EQ(archive->addFile(bytesOf(other), "other.rad", Provenance{}, 0).conflicts.size(), 10u);
    ASSERT_EQ(archive->addFile(bytesOf(renumbered), "renumbered.rad", Provenance{}, 0).measurementsKnown, 10);
    const CheckReport whole = archive->check();
    ASSERT_TRUE(whole.problems.empty()) << problemText(whole.problems.front());
    Database& db = archive->db();
    auto idOf = [&db](int sensitivity, int index) {
      Statement& s = db.prepare("SELECT id FROM measurement WHERE sensitivity = ? AND series_index = ?");
      s.bind(1, sensitivity);
      s.bind(2, index);
      EXPECT_TRUE(s.step());
      return std::to_string(s.integer(0));
    };
    const std::map<std::string, std::string> ids = {
        {"{M}", idOf(250, 5)}, {"{T}", idOf(300, 5)}, {"{N}", idOf(250, 6)}};
    auto filled = [&ids](std::string text) {
      for (const auto& [name, id] : ids)
        for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name))
          text.replace(at, name.size(), id);
      return text;
    };
    // As a hand at the database's own client would, without its foreign keys.
    db.exec(GetParam() == Dialect::Sqlite ? "PRAGMA foreign_keys = OFF" : "SET session_replication_role = replica");
    db.exec(filled(c.sql));
    const CheckReport r = archive->check();
    std::string all;
    for (const CheckProblem& p : r.problems) all += problemText(p) + "\n";
    EXPECT_EQ(r.problems.size(), c.problems) << all;
    for (const std::string& words : c.told) EXPECT_NE(all.find(filled(words)), std::string::npos) << all;
  }
}

// Runs each ArchiveTest case once per backend, so a Postgres server must be reachable.
INSTANTIATE_TEST_SUITE_P(Backends, ArchiveTest, ::testing::Values(Dialect::Sqlite, Dialect::Postgres), backendName);

TEST(ArchiveSqlite, ADamagedFileIsRefusedAndNeverOverwritten) {
  ScratchArchive scratch(Dialect::Sqlite);
  std::string junk;
  // A fixed pattern (0, 138, 25, …) without the header SQLite expects, the same on each run.
  for (int i = 0; i < 8192; ++i) junk.push_back(static_cast<char>((i * 7919) % 251));
  std::ofstream(scratch.name(), std::ios::binary) << junk;
  EXPECT_THROW(scratch.open(), DbError);
  std::ifstream in(scratch.name(), std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(after, junk);
}

// check reports what SQLite's own check finds in a page damaged in the middle of the
// file, instead of failing on it.
TEST(ArchiveSqlite, CheckSaysWhatSqliteFindsInADamagedPage) {
  ScratchArchive scratch(Dialect::Sqlite);
  makeGoodArchive(scratch.name());
  const int64_t page = pragmaValue(scratch.name(), "page_count") / 2;
  damagePages(scratch.name(), {page});

  Archive archive(openSqlite(scratch.name(), false), false);
  const CheckReport report = archive.check();
  ASSERT_FALSE(report.problems.empty());
  for (const CheckProblem& p : report.problems) EXPECT_EQ(p.kind, CheckProblem::Kind::Structure) << p.detail;
  EXPECT_NE(report.problems[0].detail.find("age " + std::to_string(page)), std::string::npos)
      << report.problems[0].detail;
}

// A push passes on no damage: a file whose bytes no longer give its hash stops it
// before the server sees it.
TEST(ArchivePush, AFileWhoseBytesNoLongerGiveItsHashIsNotSent) {
  ScratchArchive station(Dialect::Sqlite), server(Dialect::Sqlite);
  auto local = station.open();
  const auto files = growingDownloads(3);
  for (const std::string& f : files) local->addFile(f, "s.rad", Provenance{}, 0);
  Statement& bytes = local->db().prepare("UPDATE archive_file SET bytes = ? WHERE id = 2");
  bytes.bindBlob(1, files[0]);
  bytes.step();
  auto remote = server.open();
  try {
    local->pushTo(*remote);
    ADD_FAILURE() << "pushed";
  } catch (const ArchiveError& e) {
    EXPECT_EQ(e.fault().cause, ArchiveFault::Cause::FileDamaged);
    EXPECT_EQ(e.fault().fileId, 2);
  }
  EXPECT_EQ(rowCount(remote->db(), "archive_file"), 1);
}

// Into another SQLite archive, each attempt goes once, under its id here, beside the
// attempts the server holds of its own.
TEST(ArchivePush, AttemptsReachAnotherSqliteArchiveOnce) {
  ScratchArchive station(Dialect::Sqlite), server(Dialect::Sqlite);
  auto local = station.open();
  auto remote = server.open();
  DownloadAttempt a;
  a.attemptedAt = 1'700'000'000;
  a.port = "/dev/ttyUSB0";
  a.instrument = 402;
  a.result = DownloadAttempt::Result::NewData;
  remote->recordAttempt(a);  // the server's own: id 1 there, no station id
  local->recordAttempt(a);
  a.attemptedAt += 86400;
  a.result = DownloadAttempt::Result::Failed;
  a.exitStatus = 3;
  local->recordAttempt(a);
  const Archive::PushResult r = local->pushTo(*remote);
  EXPECT_EQ(r.attempts, 2);
  EXPECT_EQ(r.attemptsSent, 2);
  const auto there = remote->attempts(std::nullopt);
  ASSERT_EQ(there.size(), 3u);
  const auto here = local->attempts(std::nullopt);
  for (std::size_t i = 0; i < here.size(); ++i) {
    const DownloadAttempt& b = there[i + 1];
    EXPECT_EQ(b.stationId, here[i].id);
    EXPECT_EQ(b.attemptedAt, here[i].attemptedAt);
    EXPECT_EQ(b.result, here[i].result);
    EXPECT_EQ(b.exitStatus, here[i].exitStatus);
  }
  EXPECT_FALSE(there[0].stationId.has_value());
  EXPECT_EQ(local->pushTo(*remote).attemptsSent, 0);
  EXPECT_EQ(remote->attempts(std::nullopt).size(), 3u);
}

// The number of the server process behind this very connection, which the push test uses to cut it
// off.
int64_t backendPid(Database& db) {
  Statement& s = db.prepare("SELECT pg_backend_pid()");
  s.step();
  return s.integer(0);
}

// A station's push goes by the batch, one transaction each: stopped midway, then cut
// off by the server, it catches up on the next one with nothing doubled or lost; what
// waits for the owner's ingest is not sent again, nor is what the ingest took in.
TEST(ArchivePush, ByTheBatchInterruptedAndResumed) {
  ScratchArchive station(Dialect::Sqlite), server(Dialect::Postgres);
  auto local = station.open();
  const auto files = growingDownloads(12);
  for (const std::string& f : files) local->addFile(f, "s.rad", Provenance{}, 0);
  local->addFile(std::string("\x92\x01\xFA\x00", 4), "empty.rad", Provenance{}, 0);

  {
    auto remote = server.open();
    const auto r = local->pushTo(
        *remote, [](int64_t done, int64_t) { return done < 6; }, 3);
    EXPECT_EQ(r.sent, 6);
  }
  {
    auto remote = server.open();
    const int64_t pid = backendPid(remote->db());
    auto admin = server.connect();
    EXPECT_THROW(local->pushTo(
                     *remote,
                     [&](int64_t done, int64_t) {
                       if (done == 9) {
                         Statement& s = admin->prepare("SELECT pg_terminate_backend(?)");
                         s.bind(1, pid);
                         s.step();
                       }
                       return true;
                     },
                     3),
                 ArchiveError);
  }
  auto remote = server.open();
  EXPECT_EQ(rowCount(remote->db(), "incoming_file"), 9);
  EXPECT_EQ(rowCount(remote->db(), "archive_file"), 0);  // only the owner's ingest writes there
  auto r = local->pushTo(*remote, {}, 3);
  EXPECT_EQ(r.sent, 4);
  EXPECT_EQ(r.present, 9);
  EXPECT_EQ(local->pushTo(*remote).sent, 0);
  const Archive::IngestResult in = remote->ingest();
  EXPECT_EQ(in.files, 13);
  EXPECT_EQ(in.newFiles, 13);
  EXPECT_EQ(rowCount(remote->db(), "incoming_file"), 0);
  for (const char* table : {"archive_file", "measurement", "measurement_source", "measurement_conflict"})
    EXPECT_EQ(rowCount(remote->db(), table), rowCount(local->db(), table)) << table;
  EXPECT_TRUE(remote->check().problems.empty());
  r = local->pushTo(*remote);
  EXPECT_EQ(r.sent, 0);
  EXPECT_EQ(r.present, 13);
  EXPECT_EQ(remote->ingest().files, 0);
}

// What a station knows of each file arrives with it: download or by hand, port,
// computer time, clock offset, the incomplete mark (which keeps its measurements out);
// the server adds who handed it in and when it came.
TEST(ArchivePush, EveryFileKeepsItsProvenance) {
  ScratchArchive station(Dialect::Sqlite), server(Dialect::Postgres);
  auto local = station.open();
  const auto files = growingDownloads(4);
  Provenance download;
  download.origin = Provenance::Origin::Download;
  download.port = "/dev/ttyUSB1";
  download.computerTime = 1'700'000'000;
  download.clockOffsetS = -7;
  local->addFile(files[0], "first.rad", download, 1'700'000'010);
  Provenance noClock = download;
  noClock.port = "/dev/ttyS0";
  noClock.computerTime = 1'700'086'400;
  noClock.clockOffsetS.reset();
  local->addFile(files[1], "no-clock.rad", noClock, 1'700'086'410);
  Provenance cut = download;
  cut.clockOffsetS = 3;
  cut.incomplete = true;
  local->addFile(files[3], "cut.rad", cut, 1'700'172'810);
  local->addFile(files[2], "by-hand.rad", Provenance{}, 1'700'259'200);
  auto remote = server.open();
  const int64_t before = static_cast<int64_t>(std::time(nullptr));
  EXPECT_EQ(local->pushTo(*remote).sent, 4);
  const int64_t after = static_cast<int64_t>(std::time(nullptr));
  EXPECT_EQ(remote->ingest().files, 4);

  const auto here = local->files(std::nullopt), there = remote->files(std::nullopt);
  ASSERT_EQ(there.size(), here.size());
  for (std::size_t i = 0; i < here.size(); ++i) {
    SCOPED_TRACE(here[i].name);
    const FileInfo &a = here[i], &b = there[i];
    EXPECT_EQ(b.sha256, a.sha256);
    EXPECT_EQ(b.size, a.size);
    EXPECT_EQ(b.name, a.name);
    EXPECT_EQ(b.addedAt, a.addedAt);
    EXPECT_EQ(b.provenance.origin, a.provenance.origin);
    EXPECT_EQ(b.provenance.port, a.provenance.port);
    EXPECT_EQ(b.provenance.computerTime, a.provenance.computerTime);
    EXPECT_EQ(b.provenance.clockOffsetS, a.provenance.clockOffsetS);
    EXPECT_EQ(b.provenance.incomplete, a.provenance.incomplete);
    EXPECT_EQ(b.instrument, a.instrument);
    EXPECT_EQ(b.measurements, a.measurements);
    EXPECT_FALSE(a.station.has_value());
    EXPECT_EQ(b.station, "postgres");  // the role that pushed
    ASSERT_TRUE(b.receivedAt.has_value());
    EXPECT_GE(*b.receivedAt, before - 1);
    EXPECT_LE(*b.receivedAt, after + 1);
  }
  ASSERT_EQ(here.size(), 4u);
  EXPECT_TRUE(here[2].provenance.incomplete);
  EXPECT_FALSE(here[1].provenance.clockOffsetS.has_value());
  EXPECT_EQ(here[3].provenance.origin, Provenance::Origin::Manual);
  EXPECT_EQ(rowCount(remote->db(), "measurement"), 30);  // the cut file's 40 never came
}

// A station's role hands files in, on the server's terms: its add goes into the incoming
// table under its name, and it can change or delete nothing, its own hand-ins included.
TEST(ArchiveStation, ARoleThatHandsInButCannotChangeOrDelete) {
  ScratchArchive server(Dialect::Postgres);
  const std::string role = "station_" + std::to_string(getpid());
  auto admin = server.open();
  admin->db().exec(createRole(role));
  admin->grantStation(role);
  const auto files = growingDownloads(2);
  {
    Archive station(openPostgres(postgresUri(server.database(), role)), false);
    const AddResult a = station.addFile(files[0], "a.rad", Provenance{}, 0);
    EXPECT_TRUE(a.handedIn);
    EXPECT_TRUE(a.newFile);
    EXPECT_EQ(a.measurementsNew, 0);
    EXPECT_FALSE(station.addFile(files[0], "a.rad", Provenance{}, 0).newFile);
    EXPECT_TRUE(station.addFile(files[1], "b.rad", Provenance{}, 0).newFile);
    for (const char* sql :
         {"DELETE FROM measurement", "UPDATE measurement SET activity = 0", "DELETE FROM archive_file",
          "DROP TABLE measurement_source", "UPDATE archive_meta SET value = '3'", "DELETE FROM incoming_file",
          "UPDATE incoming_file SET name = 'x'", "TRUNCATE incoming_file", "UPDATE incoming_file SET station = 'x'",
          "DELETE FROM incoming_attempt", "ALTER TABLE incoming_file DISABLE ROW LEVEL SECURITY",
          "DROP POLICY own_rows ON incoming_file"}) {
      try {
        station.db().exec(sql);
        ADD_FAILURE() << "the station may: " << sql;
      } catch (const DbError& e) {
        EXPECT_EQ(e.kind(), DbError::Kind::NotAllowed) << sql << ": " << e.what();
      }
    }
  }
  EXPECT_EQ(rowCount(admin->db(), "incoming_file"), 2);
  const Archive::IngestResult in = admin->ingest();
  EXPECT_EQ(in.newFiles, 2);
  EXPECT_EQ(in.measurementsNew, 20);
  EXPECT_EQ(rowCount(admin->db(), "measurement"), 20);
  for (const FileInfo& f : admin->files(std::nullopt)) EXPECT_EQ(f.station, role);
  admin->db().exec("DROP OWNED BY " + role);
  admin.reset();
  openPostgres(postgresUri("radon"))->exec("DROP ROLE " + role);
}

}  // namespace
}  // namespace rad::archive::test
