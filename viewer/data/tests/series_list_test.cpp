/*
 * Checks the texts of the series list from raw bytes to finished row. A FileBuilder assembles a
 * file in memory, parseSeriesIndex indexes it, and makeSeriesRow words one block. The formatting
 * helpers beneath are checked directly, including with values no clock or calendar allows.
 */
#include <gtest/gtest.h>

#include <memory>

#include "measurement/tests/file_builder.h"
#include "viewer/data/text/series_list.h"
#include "viewer/data/text/time_text.h"

using namespace rad;
using namespace rad::measurement;
using namespace rad::viewer::data;
using rad::test::FileBuilder;
using rad::test::Rec;

TEST(FormatRecordTime, Texts) {
  EXPECT_EQ(formatRecordTime({3, 5, 7, 4, 9}), " 5 мар 07:04:09");
  EXPECT_EQ(formatRecordTime({12, 25, 23, 59, 0}), "25 дек 23:59:00");
  // Out-of-range fields are printed as they stand: two digits is a minimum width, so 103 hours is
  // neither cut nor rejected.
  EXPECT_EQ(formatRecordTime({1, 165, 103, 100, 165}), "165 янв 103:100:165");
  EXPECT_EQ(formatRecordTime({0, 1, 0, 0, 0}), " 1 ??? 00:00:00");
}

TEST(SensitivityText, PointAndTwoDecimals) {
  EXPECT_EQ(sensitivityText(1234), "12.34 * 10-5 Бк-1 * м3 * c-1");
  EXPECT_EQ(sensitivityNumber(5), "0.05");
  EXPECT_EQ(sensitivityNumber(0), "0.00");
  EXPECT_EQ(sensitivityNumber(250), "2.50");
  EXPECT_EQ(sensitivityNumber(65535), "655.35");
}

namespace {
// Builds a fresh index for each call. The row owns its strings, so it outlives the index freed on
// return.
SeriesRow rowOf(const FileBuilder& f, std::size_t k) {
  auto ix = std::make_unique<SeriesIndex>();
  parseSeriesIndex(f.bytes.data(), f.bytes.size(), *ix);
  return makeSeriesRow(*ix, k);
}
// Only the first and last records differ in purpose; the ones between repeat the first. The count
// must be at least 1, because back() needs an element, and a count of 1 leaves just the last
// record.
std::vector<Rec> recordsBetween(Rec first, Rec last, int count) {
  std::vector<Rec> v(static_cast<std::size_t>(count), first);
  v.back() = last;
  return v;
}
}  // namespace

TEST(SeriesRows, ColumnTexts) {
  struct Case {
    const char* name;
    uint16_t sensitivity;
    uint8_t year;
    std::vector<Rec> recs;
    SeriesRow expected;
  };
  // The expected activities fit 1280000000 * (records - 1) / (seconds * sensitivity), rounded.
  // Over New Year, 50 records span 87600 s: 1280000000 * 49 / (87600 * 1000) = 715.98, shown as
  // 716. Two records an hour apart give 355.6, shown as 356.
  const Case cases[] = {
      {"year wrap into 2004",
       1000,
       3,
       recordsBetween({12, 31, 23, 50, 0}, {1, 2, 0, 10, 0}, 50),
       {"1", "4", "31 дек 23:50:00", " 2 янв 00:10:00", "716"}},
      {"29 Feb 2001 does not exist",
       1000,
       1,
       recordsBetween({2, 29, 1, 0, 0}, {3, 1, 0, 0, 0}, 3),
       {"1", "4", "Ошибка в файле", " 1 мар 00:00:00", "не определено"}},
      {"29 Feb 2000 exists",
       1000,
       0,
       recordsBetween({2, 29, 0, 0, 0}, {2, 29, 1, 0, 0}, 2),
       {"1", "4", "29 фев 00:00:00", "29 фев 01:00:00", "356"}},
      {"bad end time",
       1000,
       5,
       recordsBetween({5, 1, 0, 0, 0}, {5, 1, 24, 0, 0}, 2),
       {"1", "4", " 1 май 00:00:00", "Ошибка в файле", "не определено"}},
      {"one record", 1000, 5, {{5, 1, 0, 0, 0}}, {"1", "4", " 1 май 00:00:00", "не определено", ""}},
      {"span 0",
       1000,
       5,
       recordsBetween({5, 1, 0, 0, 0}, {5, 1, 0, 0, 0}, 2),
       {"1", "4", " 1 май 00:00:00", " 1 май 00:00:00", "не определено"}},
      {"sensitivity 0",
       0,
       5,
       recordsBetween({5, 1, 0, 0, 0}, {5, 1, 1, 0, 0}, 2),
       {"1", "4", " 1 май 00:00:00", " 1 май 01:00:00", "не определено"}},
      {"end before start",
       1000,
       5,
       recordsBetween({5, 2, 0, 0, 0}, {5, 1, 0, 0, 0}, 2),
       {"1", "4", " 2 май 00:00:00", " 1 май 00:00:00", "не определено"}},
      // 1 record over 1 s at sensitivity 1: far above 16 bits, shown in full
      {"large value",
       1,
       5,
       recordsBetween({5, 1, 0, 0, 0}, {5, 1, 0, 0, 1}, 2),
       {"1", "4", " 1 май 00:00:00", " 1 май 00:00:01", "1280000000"}},
  };
  for (const Case& c : cases) {
    FileBuilder f(1, c.sensitivity);
    f.block(4, c.year, c.recs);
    // The case name is printed on a mismatch, and the loop goes on to the remaining cases.
    EXPECT_EQ(rowOf(f, 1), c.expected) << c.name;
  }
}

TEST(SeriesRows, EachRowOnItsOwnAndEmptyBlock) {
  FileBuilder f(1, 1000);
  f.block(57, 1, recordsBetween({2, 29, 1, 0, 0}, {3, 1, 0, 0, 0}, 3))
      .block(58, 1, recordsBetween({3, 1, 0, 0, 0}, {3, 1, 1, 0, 0}, 2))
      .writeRaw({0x3B, 0x80, 0x01, 0xC3, 0xF8, 0x00});
  // The invalid start date costs only this row its activity; the next block still gets its 356.
  EXPECT_EQ(rowOf(f, 1)[4], "не определено");
  EXPECT_EQ(rowOf(f, 2), (SeriesRow{"2", "58", " 1 мар 00:00:00", " 1 мар 01:00:00", "356"}));
  // With no records both times are undefined and the activity stays empty, unlike the undefined
  // word in row 1.
  EXPECT_EQ(rowOf(f, 3), (SeriesRow{"3", "59", "не определено", "не определено", ""}));
}
