#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "measurement/series_index.h"
#include "measurement/tests/file_builder.h"
#include "tests/support/temp_dir.h"

using namespace rad;
using namespace rad::measurement;
using rad::test::FileBuilder;

namespace {
std::unique_ptr<SeriesIndex> parse(const std::vector<uint8_t>& bytes) {
  auto index = std::make_unique<SeriesIndex>();
  parseSeriesIndex(bytes.data(), bytes.size(), *index);
  return index;
}
}  // namespace

TEST(BcdToByte, TakesNibblesUnchecked) {
  EXPECT_EQ(bcdToByte(0x59), 59);
  EXPECT_EQ(bcdToByte(0x00), 0);
  EXPECT_EQ(bcdToByte(0xA3), 103);
  EXPECT_EQ(bcdToByte(0xFF), 165);
}

TEST(SeriesIndex, HeaderAndFirstBlock) {
  auto ix = parse({0x39, 0x30, 0xD2, 0x04, 0x05, 0x80, 0x03, 0xC3, 0x15, 0x08, 0x30, 0x00, 0x00, 0xF8});
  EXPECT_EQ(ix->instrumentNumber, 12345);
  EXPECT_EQ(ix->sensitivity, 1234);
  ASSERT_EQ(ix->seriesCount, 1);
  EXPECT_EQ(ix->seriesNumber(1), 5);
  EXPECT_EQ(ix->seriesYear(1), 3);
  ASSERT_EQ(ix->seriesRecCount(1), 1);
  EXPECT_EQ(ix->seriesRec(1, 0), (TimeRecord{3, 15, 8, 30, 0}));
}

TEST(SeriesIndex, MonthCodes) {
  struct Case {
    uint8_t byte0;
    uint8_t month;
  } cases[] = {{0xC1, 1}, {0xC9, 9}, {0xD0, 10}, {0xD1, 11}, {0xD2, 12},
               {0xCA, 0}, {0xC0, 0}, {0xCF, 0},  {0xD3, 0},  {0xFF, 0}};
  for (const Case& c : cases) {
    auto ix = parse({0, 0, 0, 0, 0x01, 0x80, 0x00, c.byte0, 0x01, 0x00, 0x00, 0x00});
    ASSERT_EQ(ix->seriesCount, 1) << int(c.byte0);
    EXPECT_EQ(ix->seriesRec(1, 0).month, c.month) << int(c.byte0);
  }
}

TEST(SeriesIndex, SeriesWordWithoutTopBitWraps) {
  auto ix = parse({0, 0, 0, 0, 0x07, 0x00, 0x03, 0xC3, 0x15, 0x08, 0x30, 0x00, 0x00, 0xF8});
  ASSERT_EQ(ix->seriesCount, 1);
  EXPECT_EQ(ix->seriesNumber(1), 32775);
}

TEST(SeriesIndex, EndsAndMarks) {
  using rad::test::Rec;
  const std::vector<Rec> two{{3, 1, 10, 0, 0}, {3, 1, 11, 0, 0}};
  {  // first record with one flag bit ends the scan; earlier blocks stay
    for (uint8_t flag : {uint8_t{0x80}, uint8_t{0x40}}) {
      FileBuilder f(1, 100);
      f.block(1, 3, two).word(0x8002).writeRaw({3, static_cast<uint8_t>(flag | 3), 0x01, 0x10, 0, 0, 0, 0xF8});
      auto ix = parse(f.bytes);
      EXPECT_EQ(ix->seriesCount, 1);
      EXPECT_EQ(ix->seriesRecCount(1), 2);
    }
  }
  {  // 0x8F at a record position ends the whole scan, the block keeps its records
    FileBuilder f(1, 100);
    f.block(1, 3, two, false).writeRaw({0x8F, 0x00}).block(2, 3, two);
    auto ix = parse(f.bytes);
    EXPECT_EQ(ix->seriesCount, 1);
    EXPECT_EQ(ix->seriesRecCount(1), 2);
  }
  {  // 0xF8 as byte 1 ends the block; two blocks back to back
    FileBuilder f(1, 100);
    f.block(7, 3, two).block(8, 4, {{5, 2, 1, 2, 3}});
    auto ix = parse(f.bytes);
    ASSERT_EQ(ix->seriesCount, 2);
    EXPECT_EQ(ix->seriesNumber(2), 8);
    EXPECT_EQ(ix->seriesYear(2), 4);
    EXPECT_EQ(ix->seriesRec(2, 0), (TimeRecord{5, 2, 1, 2, 3}));
  }
  {  // a last-series file: the last record and then a single 0xF8
    FileBuilder f(1, 100);
    f.block(7, 3, two, false).writeRaw({0xF8});
    auto ix = parse(f.bytes);
    EXPECT_EQ(ix->seriesCount, 1);
    EXPECT_EQ(ix->seriesRecCount(1), 2);
  }
  {  // a block that ends before its first record counts, with no records
    FileBuilder f(1, 100);
    f.writeRaw({0x09, 0x80, 0x03, 0xC3, 0xF8}).block(10, 3, two);
    auto ix = parse(f.bytes);
    ASSERT_EQ(ix->seriesCount, 2);
    EXPECT_EQ(ix->seriesRecCount(1), 0);
    EXPECT_EQ(ix->seriesRecCount(2), 2);
  }
  {  // flags on a later record do not start a block
    FileBuilder f(1, 100);
    f.block(1, 3, {}, false).record({3, 1, 10, 0, 0}, true).record({3, 1, 11, 0, 0}, true).writeRaw({0, 0xF8});
    auto ix = parse(f.bytes);
    EXPECT_EQ(ix->seriesCount, 1);
    EXPECT_EQ(ix->seriesRecCount(1), 2);
  }
}

TEST(SeriesIndex, ShortFilesAndCutRecords) {
  EXPECT_EQ(parse({})->seriesCount, 0);
  auto three = parse({0x39, 0x30, 0xD2});
  EXPECT_EQ(three->instrumentNumber, 12345);
  EXPECT_EQ(three->sensitivity, 0xD2);  // the missing byte counts as 0
  EXPECT_EQ(parse({1, 2, 3, 4})->seriesCount, 0);
  // The last record's minute and second lie beyond the data: stored with 0 there.
  auto cut = parse({0, 0, 0, 0, 0x01, 0x80, 0x03, 0xC3, 0x15, 0x08});
  ASSERT_EQ(cut->seriesCount, 1);
  ASSERT_EQ(cut->seriesRecCount(1), 1);
  EXPECT_EQ(cut->seriesRec(1, 0), (TimeRecord{3, 15, 8, 0, 0}));
  // The block needs byte 2 of its first record inside the data.
  EXPECT_EQ(parse({0, 0, 0, 0, 0x01, 0x80, 0x03, 0xC3, 0x15})->seriesCount, 0);
}

// The archive files a download under the instrument of its header only when the
// whole header came; the index reads what there is.
TEST(SeriesIndex, HeaderInstrumentNeedsTheWholeHeader) {
  EXPECT_EQ(headerInstrument(std::string_view("\x39\x30\xD2\x00", 4)), 12345);
  EXPECT_EQ(headerInstrument("\x39\x30\xD2"), std::nullopt);
  EXPECT_EQ(headerInstrument({}), std::nullopt);
}

TEST(SeriesIndex, ReadsAtMost8196BytesAndNothingStale) {
  namespace fs = std::filesystem;
  const rad::test::TempDir tmp;
  const fs::path dir = tmp.path;
  // One block of records running past the limit: it ends at the limit.
  FileBuilder big(1, 100);
  big.block(1, 3, {}, false);
  while (big.bytes.size() < 9000) big.record({3, 1, 10, 0, 0}, big.bytes.size() == 7);
  const fs::path bigPath = dir / "big.rad";
  std::ofstream(bigPath, std::ios::binary)
      .write(reinterpret_cast<const char*>(big.bytes.data()), static_cast<std::streamsize>(big.bytes.size()));
  auto ix = std::make_unique<SeriesIndex>();
  readSeriesIndex(bigPath.string(), *ix);
  EXPECT_TRUE(ix->opened);
  EXPECT_EQ(ix->bytesRead, 8196u);
  ASSERT_EQ(ix->seriesCount, 1);
  EXPECT_EQ(ix->seriesRecCount(1), 1638);  // record j is kept while its hour byte is read

  // An 8195-byte whole-memory image is read in full.
  std::vector<uint8_t> mem(8195, 0x00);
  const fs::path memPath = dir / "mem.rad";
  std::ofstream(memPath, std::ios::binary).write(reinterpret_cast<const char*>(mem.data()), 8195);
  readSeriesIndex(memPath.string(), *ix);
  EXPECT_EQ(ix->bytesRead, 8195u);
  EXPECT_EQ(ix->seriesCount, 0);

  // A file that cannot be read leaves nothing of the previous one.
  readSeriesIndex((dir / "missing.rad").string(), *ix);
  EXPECT_FALSE(ix->opened);
  EXPECT_EQ(ix->seriesCount, 0);
  EXPECT_EQ(ix->instrumentNumber, 0);
  readSeriesIndex(dir.string(), *ix);  // a directory opens but does not read
  EXPECT_FALSE(ix->opened);
}

TEST(SeriesIndex, HashesTheBytesItRead) {
  namespace fs = std::filesystem;
  const rad::test::TempDir tmp;
  const fs::path path = tmp.path / "abc.rad";
  std::ofstream(path, std::ios::binary) << "abc";
  auto ix = std::make_unique<SeriesIndex>();
  readSeriesIndex(path.string(), *ix);
  // The FIPS 180-2 example for "abc".
  EXPECT_EQ(sha256Hex(*ix), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(ix->fileSize, 3u);
  // Another file read into the same index leaves nothing of the first.
  std::ofstream(path, std::ios::binary | std::ios::trunc);
  readSeriesIndex(path.string(), *ix);
  EXPECT_EQ(sha256Hex(*ix), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(ix->fileSize, 0u);
}
