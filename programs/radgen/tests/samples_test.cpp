/*
 * Checks the committed sample files against the radgen binary and against the decoder. Two tests
 * start the program as a child process and look at its exit status, one of them also at the files
 * it writes into a temporary folder. The others read the committed files in RAD_SAMPLES_DIR:
 * readSample builds a series index from a file, and decode turns one block of that index into
 * records, activities and messages. Many expected numbers are written out by hand, so a change in
 * the generator can call for new sample files and new numbers together.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>

#include "measurement/calendar.h"
#include "measurement/decode.h"
#include "measurement/series_index.h"
#include "programs/radgen/sample_set.h"
#include "tests/support/temp_dir.h"
#include "viewer/data/text/decode_text.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace rad;

namespace {
// A file that cannot be opened gives an empty vector, just like an empty file, so a test that
// needs content has to check the size itself.
std::vector<uint8_t> readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Waits for the program and returns its exit status, 0 to 255. The value -1 lies outside that
// range and means that the program could not be started or waited for, or did not exit normally,
// for example because a signal ended it.
int runRadgen(const std::vector<std::string>& args) {
  std::vector<char*> argv{const_cast<char*>(RADGEN_BIN)};
  // argv holds bare pointers into the strings of `args`, which outlive the call, and has to end
  // with a null pointer.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, RADGEN_BIN, nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

using rad::test::TempDir;

struct Sample {
  std::unique_ptr<measurement::SeriesIndex> index = std::make_unique<measurement::SeriesIndex>();
  std::size_t size = 0;
};

Sample readSample(const std::string& name) {
  Sample s;
  const fs::path p = fs::path(RAD_SAMPLES_DIR) / name;
  s.size = readAll(p).size();
  measurement::readSeriesIndex(p.string(), *s.index);
  return s;
}

struct Decoded {
  std::unique_ptr<measurement::DecodedSeries> series = std::make_unique<measurement::DecodedSeries>();
  viewer::data::DecodeOutcome outcome;
};

// `k` counts blocks from 1, as in seriesNumber(k). The name "x.rad" is only a label here: the data
// comes from the index.
Decoded decode(const measurement::SeriesIndex& index, std::size_t k) {
  Decoded d;
  d.outcome = viewer::data::decodeSeries(index, k, "x.rad", *d.series);
  return d;
}
}  // namespace

TEST(RadgenSamples, RegeneratedFilesAreByteIdenticalToTheCommittedOnes) {
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  ASSERT_EQ(runRadgen({"--out", dir.path.string()}), 0);
  std::set<std::string> written;
  for (const auto& e : fs::directory_iterator(dir.path)) written.insert(e.path().filename().string());
  std::set<std::string> expected;
  for (const rad::programs::radgen::SampleFile& f : rad::programs::radgen::makeSampleSet()) expected.insert(f.name);
  // Comparing whole sets catches both a file that was not written and one that makeSampleSet()
  // does not name.
  EXPECT_EQ(written, expected);
  for (const std::string& name : expected) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> committed = readAll(fs::path(RAD_SAMPLES_DIR) / name);
    // Without this check, a file missing on both sides would read as two empty vectors and pass as
    // identical.
    ASSERT_FALSE(committed.empty()) << "missing in samples/";
    EXPECT_TRUE(readAll(dir.path / name) == committed);
  }
}

// Status 2 stands for a wrong command line, 1 for a correct one whose folder cannot be written.
TEST(RadgenSamples, WrongUsageAndUnwritableFolderFail) {
  EXPECT_EQ(runRadgen({}), 2);
  EXPECT_EQ(runRadgen({"--out"}), 2);
  EXPECT_EQ(runRadgen({"--into", "/tmp"}), 2);
  EXPECT_EQ(runRadgen({"--out", "/nonexistent-folder/samples"}), 1);
}

TEST(RadgenSamples, SeriesCountsAndNumbers) {
  struct Case {
    const char* name;
    std::vector<uint16_t> numbers;
    std::vector<uint16_t> recCounts;
  };
  const Case cases[] = {
      {"one-series.rad", {12}, {49}},
      {"three-series.rad", {57, 58, 59}, {25, 31, 41}},
      {"whole-memory.rad", {21, 22, 23, 24}, {121, 61, 201, 36}},
      {"bad-record.rad", {31}, {31}},
      {"single-record.rad", {40}, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sample s = readSample(c.name);
    ASSERT_TRUE(s.index->opened);
    EXPECT_EQ(s.index->instrumentNumber, rad::programs::radgen::kSampleInstrument);
    EXPECT_EQ(s.index->sensitivity, rad::programs::radgen::kSampleSensitivity);
    // Fatal on a mismatch, because the loop below asks the index for as many blocks as the table
    // lists.
    ASSERT_EQ(s.index->seriesCount, c.numbers.size());
    // Blocks count from 1 but the vectors from 0: block 2 of three-series.rad is numbers[1],
    // series 58.
    for (std::size_t k = 1; k <= c.numbers.size(); ++k) {
      EXPECT_EQ(s.index->seriesNumber(k), c.numbers[k - 1]) << "block " << k;
      EXPECT_EQ(s.index->seriesRecCount(k), c.recCounts[k - 1]) << "block " << k;
    }
  }
}

TEST(RadgenSamples, WholeMemoryIsAFullImage) {
  Sample s = readSample("whole-memory.rad");
  EXPECT_EQ(s.size, rad::programs::radgen::kWholeMemorySize);
  EXPECT_EQ(s.index->bytesRead, rad::programs::radgen::kWholeMemorySize);
}

TEST(RadgenSamples, LastSeriesFilesEndWithTheBlockEndPair) {
  // whole-memory.rad is left out: it is a full image of fixed size, not a download that stops
  // after its last block.
  for (const char* name : {"one-series.rad", "three-series.rad", "bad-record.rad", "single-record.rad"}) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> b = readAll(fs::path(RAD_SAMPLES_DIR) / name);
    // Keeps b.size() - 2 from wrapping around on a missing or very short file.
    ASSERT_GE(b.size(), 2u);
    EXPECT_EQ(b[b.size() - 2], 0x00);
    EXPECT_EQ(b.back(), 0xF8);
  }
}

// Every good series decodes without a message and has a lively but plausible graph.
TEST(RadgenSamples, GoodSeriesDecodeCleanlyWithVaryingIntervals) {
  for (const char* name : {"one-series.rad", "three-series.rad", "whole-memory.rad"}) {
    Sample s = readSample(name);
    for (std::size_t k = 1; k <= s.index->seriesCount; ++k) {
      SCOPED_TRACE(std::string(name) + " block " + std::to_string(k));
      Decoded d = decode(*s.index, k);
      ASSERT_EQ(d.outcome.status, measurement::DecodeStatus::Ok);
      EXPECT_TRUE(d.outcome.messages.empty());
      std::set<int64_t> exposures;
      // Entry 0 is the start of the series, so measurement i spans records i - 1 to i. With
      // sensitivity 250, the limits 300 and 6000 match intervals of about 17067 s and 853 s
      // (1.28e9 / (250 x activity)).
      for (std::size_t i = 1; i <= d.series->measCount; ++i) {
        EXPECT_TRUE(d.series->activityKnown[i]);
        EXPECT_GE(d.series->activity[i], 300);
        EXPECT_LE(d.series->activity[i], 6000);
        exposures.insert(d.series->elapsedSec[i] - d.series->elapsedSec[i - 1]);
      }
      // The set keeps each interval length once. A series of 48 measurements needs at least 25
      // different lengths, so a flat or strongly repeating graph fails.
      EXPECT_GT(exposures.size(), d.series->measCount / 2u);
    }
  }
}

TEST(RadgenSamples, ThreeSeriesCrossNewYearAndLeapDay) {
  Sample s = readSample("three-series.rad");
  Decoded d58 = decode(*s.index, 2);
  ASSERT_EQ(d58.outcome.status, measurement::DecodeStatus::Ok);
  // The block stores year 3, in which its December start falls, while the decoded series carries
  // 2004, the year of its January end.
  EXPECT_EQ(s.index->seriesYear(2), 3);
  EXPECT_EQ(d58.series->records[0].month, 12);
  EXPECT_EQ(d58.series->records[d58.series->measCount].month, 1);
  EXPECT_EQ(d58.series->year, 2004);

  Decoded d59 = decode(*s.index, 3);
  ASSERT_EQ(d59.outcome.status, measurement::DecodeStatus::Ok);
  bool leapDay = false;
  // Runs up to and including measCount, since a series has one record more than it has
  // measurements.
  for (std::size_t i = 0; i <= d59.series->measCount; ++i)
    leapDay = leapDay || (d59.series->records[i].month == 2 && d59.series->records[i].day == 29);
  EXPECT_TRUE(leapDay);
  EXPECT_EQ(d59.series->records[d59.series->measCount].month, 3);
}

TEST(RadgenSamples, BadRecordGivesOneMessageThenTheDoubledNumerator) {
  Sample s = readSample("bad-record.rad");
  Decoded d = decode(*s.index, 1);
  ASSERT_EQ(d.outcome.status, measurement::DecodeStatus::Ok);
  ASSERT_EQ(d.outcome.messages.size(), 1u);
  // Minute 61 makes record 12 impossible. Its raw fields are reported once, and decoding goes on.
  EXPECT_EQ(d.outcome.messages[0], "Ошибка в файле. № изм=12  Мес=6  День=2  Час=5  Мин=61  Сек=31");
  const measurement::DecodedSeries& r = *d.series;
  EXPECT_FALSE(r.activityKnown[12]);
  // The bad record repeats the time of record 11, so measurement 13 spans both intervals and needs
  // twice the usual numerator, 2.56e9 instead of 1.28e9.
  EXPECT_EQ(r.elapsedSec[12], r.elapsedSec[11]);
  // Record 11 at 04:57:38, record 13 at 06:19:30: 4912 s, 2.56e9 / (250 x 4912) = 2084.7.
  EXPECT_EQ(r.elapsedSec[13] - r.elapsedSec[12], 4912);
  EXPECT_EQ(r.activity[13], 2085);
  // Two intervals' worth of time: about the activity of its neighbours, not twice it.
  EXPECT_LT(r.activity[13], 2 * r.activity[11]);
  EXPECT_GT(2 * r.activity[13], r.activity[11]);
}

TEST(RadgenSamples, SingleRecordHasNoMeasurements) {
  Sample s = readSample("single-record.rad");
  EXPECT_EQ(decode(*s.index, 1).outcome.status, measurement::DecodeStatus::NoMeasurements);
}
