#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "file_builder.h"
#include "series_index.h"

using namespace rad;
using rad::test::FileBuilder;

namespace {
std::unique_ptr<SeriesIndex> Parse(const std::vector<uint8_t>& bytes) {
  auto index = std::make_unique<SeriesIndex>();
  ParseSeriesIndex(bytes.data(), bytes.size(), *index);
  return index;
}
}  // namespace

TEST(BcdToByte, TakesNibblesUnchecked) {
  EXPECT_EQ(BcdToByte(0x59), 59);
  EXPECT_EQ(BcdToByte(0x00), 0);
  EXPECT_EQ(BcdToByte(0xA3), 103);
  EXPECT_EQ(BcdToByte(0xFF), 165);
}

TEST(SeriesIndex, HeaderAndFirstBlock) {
  auto ix = Parse({0x39, 0x30, 0xD2, 0x04, 0x05, 0x80, 0x03, 0xC3, 0x15, 0x08, 0x30, 0x00, 0x00, 0xF8});
  EXPECT_EQ(ix->InstrumentNumber, 12345);
  EXPECT_EQ(ix->Sensitivity, 1234);
  ASSERT_EQ(ix->SeriesCount, 1);
  EXPECT_EQ(ix->SeriesNumber(1), 5);
  EXPECT_EQ(ix->SeriesYear(1), 3);
  ASSERT_EQ(ix->SeriesRecCount(1), 1);
  EXPECT_EQ(ix->SeriesRec(1, 0), (TTimeRecord{3, 15, 8, 30, 0}));
}

TEST(SeriesIndex, MonthCodes) {
  struct Case {
    uint8_t byte0;
    uint8_t month;
  } cases[] = {{0xC1, 1}, {0xC9, 9}, {0xD0, 10}, {0xD1, 11}, {0xD2, 12}, {0xCA, 0}, {0xC0, 0}, {0xCF, 0}, {0xD3, 0}, {0xFF, 0}};
  for (const Case& c : cases) {
    auto ix = Parse({0, 0, 0, 0, 0x01, 0x80, 0x00, c.byte0, 0x01, 0x00, 0x00, 0x00});
    ASSERT_EQ(ix->SeriesCount, 1) << int(c.byte0);
    EXPECT_EQ(ix->SeriesRec(1, 0).Month, c.month) << int(c.byte0);
  }
}

TEST(SeriesIndex, SeriesWordWithoutTopBitWraps) {
  auto ix = Parse({0, 0, 0, 0, 0x07, 0x00, 0x03, 0xC3, 0x15, 0x08, 0x30, 0x00, 0x00, 0xF8});
  ASSERT_EQ(ix->SeriesCount, 1);
  EXPECT_EQ(ix->SeriesNumber(1), 32775);
}

TEST(SeriesIndex, EndsAndMarks) {
  using rad::test::Rec;
  const std::vector<Rec> two{{3, 1, 10, 0, 0}, {3, 1, 11, 0, 0}};
  {  // first record with one flag bit ends the scan; earlier blocks stay
    for (uint8_t flag : {uint8_t{0x80}, uint8_t{0x40}}) {
      FileBuilder f(1, 100);
      f.Block(1, 3, two).Word(0x8002).Raw({3, static_cast<uint8_t>(flag | 3), 0x01, 0x10, 0, 0, 0, 0xF8});
      auto ix = Parse(f.bytes);
      EXPECT_EQ(ix->SeriesCount, 1);
      EXPECT_EQ(ix->SeriesRecCount(1), 2);
    }
  }
  {  // 0x8F at a record position ends the whole scan, the block keeps its records
    FileBuilder f(1, 100);
    f.Block(1, 3, two, false).Raw({0x8F, 0x00}).Block(2, 3, two);
    auto ix = Parse(f.bytes);
    EXPECT_EQ(ix->SeriesCount, 1);
    EXPECT_EQ(ix->SeriesRecCount(1), 2);
  }
  {  // 0xF8 as byte 1 ends the block; two blocks back to back
    FileBuilder f(1, 100);
    f.Block(7, 3, two).Block(8, 4, {{5, 2, 1, 2, 3}});
    auto ix = Parse(f.bytes);
    ASSERT_EQ(ix->SeriesCount, 2);
    EXPECT_EQ(ix->SeriesNumber(2), 8);
    EXPECT_EQ(ix->SeriesYear(2), 4);
    EXPECT_EQ(ix->SeriesRec(2, 0), (TTimeRecord{5, 2, 1, 2, 3}));
  }
  {  // a last-series file: the last record and then a single 0xF8
    FileBuilder f(1, 100);
    f.Block(7, 3, two, false).Raw({0xF8});
    auto ix = Parse(f.bytes);
    EXPECT_EQ(ix->SeriesCount, 1);
    EXPECT_EQ(ix->SeriesRecCount(1), 2);
  }
  {  // a block that ends before its first record counts, with no records
    FileBuilder f(1, 100);
    f.Raw({0x09, 0x80, 0x03, 0xC3, 0xF8}).Block(10, 3, two);
    auto ix = Parse(f.bytes);
    ASSERT_EQ(ix->SeriesCount, 2);
    EXPECT_EQ(ix->SeriesRecCount(1), 0);
    EXPECT_EQ(ix->SeriesRecCount(2), 2);
  }
  {  // flags on a later record do not start a block
    FileBuilder f(1, 100);
    f.Block(1, 3, {}, false).Record({3, 1, 10, 0, 0}, true).Record({3, 1, 11, 0, 0}, true).Raw({0, 0xF8});
    auto ix = Parse(f.bytes);
    EXPECT_EQ(ix->SeriesCount, 1);
    EXPECT_EQ(ix->SeriesRecCount(1), 2);
  }
}

TEST(SeriesIndex, ShortFilesAndCutRecords) {
  EXPECT_EQ(Parse({})->SeriesCount, 0);
  auto three = Parse({0x39, 0x30, 0xD2});
  EXPECT_EQ(three->InstrumentNumber, 12345);
  EXPECT_EQ(three->Sensitivity, 0xD2);  // the missing byte counts as 0
  EXPECT_EQ(Parse({1, 2, 3, 4})->SeriesCount, 0);
  // The last record's minute and second lie beyond the data: stored with 0 there.
  auto cut = Parse({0, 0, 0, 0, 0x01, 0x80, 0x03, 0xC3, 0x15, 0x08});
  ASSERT_EQ(cut->SeriesCount, 1);
  ASSERT_EQ(cut->SeriesRecCount(1), 1);
  EXPECT_EQ(cut->SeriesRec(1, 0), (TTimeRecord{3, 15, 8, 0, 0}));
  // The block needs byte 2 of its first record inside the data.
  EXPECT_EQ(Parse({0, 0, 0, 0, 0x01, 0x80, 0x03, 0xC3, 0x15})->SeriesCount, 0);
}

TEST(SeriesIndex, ReadsAtMost8196BytesAndNothingStale) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / "rad_index_test";
  fs::create_directories(dir);
  // One block of records running past the limit: it ends at the limit.
  FileBuilder big(1, 100);
  big.Block(1, 3, {}, false);
  while (big.bytes.size() < 9000) big.Record({3, 1, 10, 0, 0}, big.bytes.size() == 7);
  const fs::path bigPath = dir / "big.rad";
  std::ofstream(bigPath, std::ios::binary).write(reinterpret_cast<const char*>(big.bytes.data()), static_cast<std::streamsize>(big.bytes.size()));
  auto ix = std::make_unique<SeriesIndex>();
  ReadSeriesIndex(bigPath.string(), *ix);
  EXPECT_TRUE(ix->opened);
  EXPECT_EQ(ix->bytesRead, 8196u);
  ASSERT_EQ(ix->SeriesCount, 1);
  EXPECT_EQ(ix->SeriesRecCount(1), 1638);  // record j is kept while its hour byte is read

  // An 8195-byte whole-memory image is read in full.
  std::vector<uint8_t> mem(8195, 0x00);
  const fs::path memPath = dir / "mem.rad";
  std::ofstream(memPath, std::ios::binary).write(reinterpret_cast<const char*>(mem.data()), 8195);
  ReadSeriesIndex(memPath.string(), *ix);
  EXPECT_EQ(ix->bytesRead, 8195u);
  EXPECT_EQ(ix->SeriesCount, 0);

  // A file that cannot be read leaves nothing of the previous one.
  ReadSeriesIndex((dir / "missing.rad").string(), *ix);
  EXPECT_FALSE(ix->opened);
  EXPECT_EQ(ix->SeriesCount, 0);
  EXPECT_EQ(ix->InstrumentNumber, 0);
  ReadSeriesIndex(dir.string(), *ix);  // a directory opens but does not read
  EXPECT_FALSE(ix->opened);
  fs::remove_all(dir);
}
