// The add and merge rules, one table of cases run on SQLite and on PostgreSQL with
// the same expected results.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <set>

#include "archive/core/archive.h"
#include "archive/core/derivation.h"
#include "archive/tests/scratch_archive.h"
#include "archive/texts/archive_texts.h"
#include "measurement/calendar.h"
#include "measurement/decode.h"
#include "measurement/rad_writer.h"
#include "measurement/series_index.h"
#include "measurement/time_code.h"
#include "programs/radgen/sample_set.h"

namespace rad::archive::test {

using namespace rad::measurement;
namespace {

// Written into every file that RadWriter builds here and used again to read the rows back, so the
// two places must agree.
constexpr uint16_t kInstrument = 401;

std::string bytesOf(const rad::measurement::RadWriter& w) { return {w.bytes().begin(), w.bytes().end()}; }

// Hourly records: every measurement lasts an hour, so overlaps are easy to count.
std::vector<int64_t> hourly(const rad::measurement::CivilTime& start, int measurements, int64_t shiftS = 0) {
  std::vector<int64_t> t;
  for (int i = 0; i <= measurements; ++i) t.push_back(rad::measurement::toSeconds(start) + shiftS + 3600 * int64_t{i});
  return t;
}

std::vector<int64_t> series4() {
  rad::programs::radgen::Rng rng(4);
  return rad::programs::radgen::simulateSeries({2004, 2, 20, 8, 0, 0}, 20, 900, 250, rng);
}
std::vector<int64_t> series5() {
  rad::programs::radgen::Rng rng(5);
  return rad::programs::radgen::simulateSeries({2004, 3, 1, 8, 0, 0}, 40, 1200, 250, rng);
}
std::vector<int64_t> prefix(const std::vector<int64_t>& s, int measurements) {
  return {s.begin(), s.begin() + measurements + 1};
}

// A last-series download: one series block.
std::string lastSeries(const std::vector<int64_t>& stamps, uint16_t sensitivity = 250, uint16_t series = 5) {
  rad::measurement::RadWriter w(kInstrument, sensitivity);
  rad::programs::radgen::writeSeries(w, series, stamps);
  return bytesOf(w);
}
// A whole-memory download: series 4 and 5, then what ends the scan.
std::string wholeMemory(const std::vector<int64_t>& five) {
  rad::measurement::RadWriter w(kInstrument, 250);
  rad::programs::radgen::writeSeries(w, 4, series4());
  rad::programs::radgen::writeSeries(w, 5, five);
  w.writeRaw({0xFF, 0xFF, 0xFF, 0x00, 0x00});
  return bytesOf(w);
}
// Series 5 whose record 8 has minute 61: measurement 8 is damaged and 9 doubled.
std::string withDamage(int measurements, bool whole) {
  const std::vector<int64_t> s = prefix(series5(), measurements);
  rad::measurement::RadWriter w(kInstrument, 250);
  if (whole) rad::programs::radgen::writeSeries(w, 4, series4());
  w.beginBlock(5, 2004);
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (i == 8) {
      const rad::measurement::CivilTime st = rad::measurement::fromSeconds(s[i]);
      w.rawRecord(rad::measurement::monthCode(st.month), rad::measurement::bcd(st.day), rad::measurement::bcd(st.hour),
                  0x61, 0x00);
    } else {
      w.record(rad::measurement::fromSeconds(s[i]));
    }
  }
  w.endBlock();
  return bytesOf(w);
}
// One series written twice into one file, as a memory that holds a block again
// (`again`: under that series number).
std::string sameSeriesTwice(const std::vector<int64_t>& stamps, uint16_t again = 5) {
  rad::measurement::RadWriter w(kInstrument, 250);
  rad::programs::radgen::writeSeries(w, 5, stamps);
  rad::programs::radgen::writeSeries(w, again, stamps);
  return bytesOf(w);
}
std::string singleRecordSeries() {
  rad::measurement::RadWriter w(kInstrument, 250);
  w.beginBlock(9, 2004).record({2004, 5, 1, 10, 0, 0}).endBlock();
  return bytesOf(w);
}

// One addFile call and what it must report. newFile is false when the archive already holds the
// same bytes.
struct Step {
  std::string bytes;
  bool newFile;
  int measurementsNew, measurementsKnown, conflicts, damaged;
};
// The steps run in order on one archive, and the totals below describe it after the last of them.
struct Case {
  const char* name;
  std::vector<Step> steps;
  int64_t measurements;  // in the archive at the end
  int64_t extraSources;  // measurements that gained a second file
  int64_t files;
};

std::vector<Case> cases() {
  const auto s5 = series5();
  const rad::measurement::CivilTime noon{2004, 6, 1, 12, 0, 0};
  return {
      {"LastSeriesThenWholeMemoryCoveringIt",
       {{lastSeries(prefix(s5, 25)), true, 25, 0, 0, 0}, {wholeMemory(s5), true, 35, 25, 0, 0}},
       60,
       25,
       2},
      {"WholeMemoryThenTheLastSeriesItHolds",
       {{wholeMemory(s5), true, 60, 0, 0, 0}, {lastSeries(prefix(s5, 25)), true, 0, 25, 0, 0}},
       60,
       25,
       2},
      {"SameFileTwice", {{wholeMemory(s5), true, 60, 0, 0, 0}, {wholeMemory(s5), false, 0, 0, 0, 0}}, 60, 0, 1},
      // The same times, another sensitivity: every activity differs.
      {"TwoFilesDisagreeOnActivity",
       {{lastSeries(hourly(noon, 10)), true, 10, 0, 0, 0}, {lastSeries(hourly(noon, 10), 300), true, 10, 0, 10, 0}},
       20,
       0,
       2},
      // A clock set half an hour apart: each measurement overlaps two of the other file's, the last one.
      {"TwoFilesDisagreeOnTime",
       {{lastSeries(hourly(noon, 10)), true, 10, 0, 0, 0}, {lastSeries(hourly(noon, 10, 1800)), true, 10, 0, 19, 0}},
       20,
       0,
       2},
      {"DamagedRecordsRecognisedAgain",
       {{withDamage(15, false), true, 15, 0, 0, 1}, {withDamage(30, true), true, 35, 15, 0, 1}},
       50,
       15,
       2},
      // A repeat inside one file is that file's measurement again, never a source of its own.
      {"AMeasurementRepeatedInOneFile",
       {{sameSeriesTwice(prefix(s5, 10)), true, 10, 10, 0, 0}, {lastSeries(prefix(s5, 15)), true, 5, 10, 0, 0}},
       15,
       10,
       2},
      // The first row is the one kept, and the one check compares with.
      {"ARepeatUnderAnotherSeriesInOneFile", {{sameSeriesTwice(prefix(s5, 10), 6), true, 10, 10, 0, 0}}, 10, 0, 1},
      {"ARepeatInOneFileOfMeasurementsAlreadyThere",
       {{lastSeries(prefix(s5, 15)), true, 15, 0, 0, 0}, {sameSeriesTwice(prefix(s5, 10)), true, 0, 20, 0, 0}},
       15,
       10,
       2},
      {"FilesWithoutSeries",
       {{std::string("\x91\x01\xFA\x00", 4), true, 0, 0, 0, 0},
        {std::string("abc"), true, 0, 0, 0, 0},
        {singleRecordSeries(), true, 0, 0, 0, 0},
        {std::string(), true, 0, 0, 0, 0}},
       0,
       0,
       4},
  };
}

class MergeTest : public ::testing::TestWithParam<Dialect> {};

TEST_P(MergeTest, CasesGiveTheSameResultsOnEveryBackend) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    ScratchArchive scratch(GetParam());
    auto archive = scratch.open();
    int64_t conflicts = 0;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE("file " + std::to_string(i + 1));
      const Step& s = c.steps[i];
      const AddResult r = archive->addFile(s.bytes, "f" + std::to_string(i) + ".rad", Provenance{}, 1000 + int64_t(i));
      EXPECT_EQ(r.newFile, s.newFile);
      EXPECT_EQ(r.measurementsNew, s.measurementsNew);
      EXPECT_EQ(r.measurementsKnown, s.measurementsKnown);
      EXPECT_EQ(static_cast<int>(r.conflicts.size()), s.conflicts);
      EXPECT_EQ(r.damaged, s.newFile ? s.damaged : 0);
      conflicts += static_cast<int64_t>(r.conflicts.size());
    }
    Database& db = archive->db();
    EXPECT_EQ(rowCount(db, "measurement"), c.measurements);
    EXPECT_EQ(rowCount(db, "measurement_source"), c.extraSources);
    EXPECT_EQ(rowCount(db, "archive_file"), c.files);
    EXPECT_EQ(rowCount(db, "measurement_conflict"), conflicts);
    EXPECT_EQ(static_cast<int64_t>(archive->conflicts(std::nullopt).size()), conflicts);
    // Both sides of a conflict stay, each marked; each measurement counts its files once.
    int64_t marked = 0, sources = 0;
    for (const StoredMeasurement& m : archive->measurements(kInstrument, std::nullopt, std::nullopt)) {
      marked += m.conflict;
      sources += m.sources;
    }
    EXPECT_EQ(marked, conflicts ? c.measurements : 0);
    EXPECT_EQ(sources, c.measurements + c.extraSources);
    const CheckReport check = archive->check();
    EXPECT_TRUE(check.problems.empty()) << problemText(check.problems.front());
    EXPECT_EQ(check.measurements, c.measurements);
  }
}

// The same cases handed in by a station's role, each file taken in by the owner's
// ingest before the next: the server merges by the same rules as an add.
TEST(MergeThroughAStation, CasesGiveTheSameResultsWhenHandedInAndIngested) {
  const std::string role = "merging_" + std::to_string(getpid());
  openPostgres(postgresUri("radon"))->exec(createRole(role));
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    ScratchArchive scratch(Dialect::Postgres);
    auto owner = scratch.open();
    owner->grantStation(role);
    Archive station(openPostgres(postgresUri(scratch.database(), role)), false);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE("file " + std::to_string(i + 1));
      const Step& s = c.steps[i];
      EXPECT_TRUE(station.addFile(s.bytes, "f" + std::to_string(i) + ".rad", Provenance{}, 1000 + int64_t(i)).handedIn);
      const Archive::IngestResult r = owner->ingest();
      EXPECT_EQ(r.newFiles, s.newFile ? 1 : 0);
      EXPECT_EQ(r.measurementsNew, s.measurementsNew);
      EXPECT_EQ(static_cast<int>(r.conflicts), s.conflicts);
    }
    Database& db = owner->db();
    EXPECT_EQ(rowCount(db, "measurement"), c.measurements);
    EXPECT_EQ(rowCount(db, "measurement_source"), c.extraSources);
    EXPECT_EQ(rowCount(db, "archive_file"), c.files);
    const CheckReport check = owner->check();
    EXPECT_TRUE(check.problems.empty()) << problemText(check.problems.front());
    db.exec("DROP OWNED BY " + role);
  }
  openPostgres(postgresUri("radon"))->exec("DROP ROLE " + role);
}

// The archive's numbers are the viewer's: every measurement of the sample with the
// most series, as the decoder gives it.
TEST_P(MergeTest, MeasurementsAreTheViewersNumbers) {
  ScratchArchive scratch(GetParam());
  auto archive = scratch.open();
  std::string bytes;
  for (const auto& f : rad::programs::radgen::makeSampleSet())
    if (f.name == "whole-memory.rad") bytes.assign(f.bytes.begin(), f.bytes.end());
  ASSERT_FALSE(bytes.empty());
  archive->addFile(bytes, "whole-memory.rad", Provenance{}, 0);
  const auto stored = archive->measurements(rad::programs::radgen::kSampleInstrument, std::nullopt, std::nullopt);

  auto index = std::make_unique<measurement::SeriesIndex>();
  measurement::parseSeriesIndex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), *index);
  auto s = std::make_unique<measurement::DecodedSeries>();
  std::size_t n = 0;
  for (std::size_t k = 1; k <= index->seriesCount; ++k) {
    if (measurement::decodeSeries(*index, k, *s).status != measurement::DecodeStatus::Ok) continue;
    for (std::size_t i = 1; i <= s->measCount; ++i, ++n) {
      ASSERT_LT(n, stored.size());
      const MeasurementRow& m = stored[n].row;
      EXPECT_EQ(m.series, s->seriesNumber);
      EXPECT_EQ(m.activity, s->activityKnown[i] ? s->activity[i] : kUnknownActivity);
      EXPECT_EQ(m.exposureS, s->elapsedSec[i] - s->elapsedSec[i - 1]);
      EXPECT_EQ(m.startCode, stampCode(s->recordYear[i - 1], s->records[i - 1].month, s->records[i - 1].day,
                                       s->records[i - 1].hour, s->records[i - 1].minute, s->records[i - 1].second));
    }
  }
  EXPECT_EQ(n, stored.size());
  EXPECT_GT(n, 400u);
}

// Fifty files of two instruments: daily last-series downloads of one growing series,
// days of another, copies half an hour off, two measurements weeks long over the
// hourly ones, damaged records. A measurement that two files hold is under the same
// series number in both: which row is kept is otherwise the first file's.
std::vector<std::string> fiftyFiles() {
  auto series = [](uint16_t instrument, uint16_t number, const std::vector<int64_t>& stamps) {
    rad::measurement::RadWriter w(instrument, 250);
    rad::programs::radgen::writeSeries(w, number, stamps);
    return bytesOf(w);
  };
  const rad::measurement::CivilTime june{2004, 6, 1, 0, 0, 0};
  std::vector<std::string> out;
  for (int d = 1; d <= 20; ++d) out.push_back(series(kInstrument, 10, hourly(june, 24 * d)));
  for (int d = 0; d < 10; ++d) out.push_back(series(kInstrument, 11 + d, hourly(june, 24, 86400 * (24 + d))));
  for (int d = 0; d < 8; ++d) out.push_back(series(kInstrument, 30 + d, hourly(june, 24, 86400 * 2 * d + 1800)));
  rad::measurement::RadWriter weeks(kInstrument, 250);
  weeks.beginBlock(40, 2004).record({2004, 5, 20, 0, 0, 0}).record({2004, 6, 10, 12, 0, 0});
  weeks.record({2004, 7, 2, 0, 0, 0}).endBlock();
  out.push_back(bytesOf(weeks));
  out.push_back(withDamage(15, false));
  out.push_back(withDamage(30, true));
  for (int d = 0; d < 4; ++d) out.push_back(series(kInstrument + 1, 3, hourly(june, 24 * (d + 1))));
  for (int d = 0; d < 4; ++d) out.push_back(series(kInstrument + 1, 4 + d, hourly(june, 12, 86400 * d + 900)));
  out.push_back(series(kInstrument + 1, 9, hourly(june, 96, 86400 * 5)));
  return out;
}

// What an archive holds whatever the order its files came in: every measurement with
// every column and the names of the files it came from, with the sources and conflict
// mark a read gives; the disagreeing pairs, each by its two measurements' keys.
struct Holding {
  using Key = std::tuple<int64_t, int64_t, int64_t, int64_t>;  // instrument, start, end, activity
  std::map<Key, std::tuple<std::vector<int64_t>, std::set<std::string>, int64_t, bool>> rows;
  std::set<std::pair<Key, Key>> conflicts;
  bool operator==(const Holding&) const = default;
};

Holding holdingOf(Archive& archive) {
  Holding h;
  Database& db = archive.db();
  std::map<int64_t, Holding::Key> keys;
  for (uint16_t instrument : {kInstrument, static_cast<uint16_t>(kInstrument + 1)})
    archive.eachMeasurement(instrument, std::nullopt, std::nullopt, [&](const StoredMeasurement& s) {
      const MeasurementRow& m = s.row;
      const Holding::Key key{m.instrument, m.startCode, m.endCode, m.activity};
      keys[s.id] = key;
      h.rows[key] = {
          {m.sensitivity, m.series, m.seriesIndex, m.startS.value_or(-1), m.endS.value_or(-1), m.exposureS, m.flags},
          {},
          s.sources,
          s.conflict};
    });
  Statement& files = db.prepare(
      "SELECT m.id, f.name FROM measurement m JOIN archive_file f ON f.id = m.file_id UNION ALL"
      " SELECT x.measurement_id, f.name FROM measurement_source x JOIN archive_file f ON f.id = x.file_id");
  while (files.step()) std::get<1>(h.rows[keys.at(files.integer(0))]).insert(files.text(1));
  Statement& c = db.prepare("SELECT existing_id, new_id FROM measurement_conflict");
  while (c.step()) h.conflicts.insert(std::minmax(keys.at(c.integer(0)), keys.at(c.integer(1))));
  return h;
}

TEST_P(MergeTest, FiftyFilesInThreeOrdersGiveTheSameArchive) {
  const std::vector<std::string> files = fiftyFiles();
  ASSERT_EQ(files.size(), 50u);
  std::vector<std::size_t> inOrder(files.size());
  std::iota(inOrder.begin(), inOrder.end(), 0);
  std::vector<std::size_t> reversed(inOrder.rbegin(), inOrder.rend()), shuffled = inOrder;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(36));

  // The pairs that must disagree, from the files alone: every two measurements of an
  // instrument, not the same, whose intervals overlap.
  std::map<Holding::Key, Span> distinct;
  for (const std::string& f : files)
    for (const MeasurementRow& m : measurementsOf(f).rows)
      if (const auto span = spanOf(0, m))
        distinct.emplace(Holding::Key{m.instrument, m.startCode, m.endCode, m.activity}, *span);
  std::set<std::pair<Holding::Key, Holding::Key>> overlapping;
  for (auto a = distinct.begin(); a != distinct.end(); ++a)
    for (auto b = std::next(a); b != distinct.end(); ++b)
      if (std::get<0>(a->first) == std::get<0>(b->first) && a->second.start < b->second.end &&
          b->second.start < a->second.end)
        overlapping.insert({a->first, b->first});
  ASSERT_GT(overlapping.size(), 100u);

  std::optional<Holding> first;
  for (const auto* order : {&inOrder, &reversed, &shuffled}) {
    SCOPED_TRACE(order == &inOrder ? "in order" : order == &reversed ? "reversed" : "shuffled");
    ScratchArchive scratch(GetParam());
    auto archive = scratch.open();
    int64_t told = 0;
    for (std::size_t i : *order)
      told += static_cast<int64_t>(
          archive->addFile(files[i], "f" + std::to_string(i) + ".rad", Provenance{}, 0).conflicts.size());
    const Holding h = holdingOf(*archive);
    EXPECT_EQ(h.conflicts, overlapping);
    EXPECT_EQ(told, static_cast<int64_t>(overlapping.size()));
    const CheckReport check = archive->check();
    EXPECT_TRUE(check.problems.empty()) << problemText(check.problems.front());
    if (!first)
      first = h;
    else
      EXPECT_TRUE(h == *first);
  }
}

// Runs each test once per backend; backendName ends the test's name with Sqlite or Postgres, so a
// failure shows which one it was.
INSTANTIATE_TEST_SUITE_P(Backends, MergeTest, ::testing::Values(Dialect::Sqlite, Dialect::Postgres), backendName);

}  // namespace
}  // namespace rad::archive::test
