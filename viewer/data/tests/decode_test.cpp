/*
 * Builds small instrument files in memory, decodes one of their series and checks the times,
 * activities, messages and table cells that come out. The shared path is decodeFile, which parses
 * the index, decodes series k from it and fills the table only if that succeeded. Record 0 opens a
 * series and measurement i ends at record i, so N + 1 records give N measurements, counted from 1.
 * Expected activities follow 1.28e9 / (sensitivity * seconds), with the numerator doubled after a
 * bad record.
 */
#include <gtest/gtest.h>

#include <memory>

#include "measurement/decode.h"
#include "measurement/tests/file_builder.h"
#include "viewer/data/text/decode_text.h"

using namespace rad;
using namespace rad::measurement;
using namespace rad::viewer::data;
using rad::test::FileBuilder;
using rad::test::Rec;

namespace {
// The table reads its cells from the series at the time they are asked for, so the series lives on
// the heap, where its address survives a move of Decoded.
struct Decoded {
  std::unique_ptr<SeriesIndex> index = std::make_unique<SeriesIndex>();
  std::unique_ptr<DecodedSeries> series = std::make_unique<DecodedSeries>();
  DecodeOutcome outcome;
  MeasurementTable table;
};

// k counts from 1 in file order. After a failed decode the table stays unfilled, so check
// outcome.status before reading cells.
Decoded decodeFile(const FileBuilder& f, std::size_t k = 1, const std::string& name = "/data/a.rad") {
  Decoded d;
  parseSeriesIndex(f.bytes.data(), f.bytes.size(), *d.index);
  d.outcome = decodeSeries(*d.index, k, name, *d.series);
  if (d.outcome.status == DecodeStatus::Ok) d.table.fill(*d.series);
  return d;
}
}  // namespace

TEST(Decode, OneMeasurement) {
  FileBuilder f(1, 1000);
  // The arguments are the series number, the year byte (7 is 2007) and the records as month, day,
  // hour, minute, second.
  f.block(12, 7, {{3, 1, 10, 0, 0}, {3, 1, 10, 5, 0}});
  Decoded d = decodeFile(f);
  ASSERT_EQ(d.outcome.status, DecodeStatus::Ok);
  EXPECT_TRUE(d.outcome.messages.empty());
  EXPECT_EQ(d.outcome.title, "Файл a.rad; Серия N 12");
  const DecodedSeries& s = *d.series;
  EXPECT_EQ(s.measCount, 1);
  // 1.28e9 / (1000 * 300) = 4266.67, rounded to 4267; the ±640 in the table cell is 15 % of it.
  EXPECT_EQ(s.activity[1], 4267);
  EXPECT_EQ(s.maxActivity, 4267);
  ASSERT_EQ(d.table.rowCount(), 2);
  EXPECT_EQ(d.table.row(1), (MeasurementTable::Row{"1", " 1 мар 10:00:00", " 1 мар 10:05:00", "4267±640", "300"}));
  EXPECT_EQ(d.table.row(0), MeasurementTable::headerRow());
}

// The table makes its cells from the series: before one it has the captions and an
// empty row, and a series decoded again into fewer measurements before the table is
// filled leaves the rows it no longer has empty rather than read past it.
TEST(Decode, TableBeforeASeriesAndAfterTheSeriesShrinks) {
  const MeasurementTable empty;
  ASSERT_EQ(empty.rowCount(), 2);
  EXPECT_EQ(empty.row(0), MeasurementTable::headerRow());
  EXPECT_EQ(empty.row(1), MeasurementTable::Row{});

  FileBuilder f(1, 1000);
  f.block(1, 7, {{3, 1, 10, 0, 0}, {3, 1, 10, 5, 0}, {3, 1, 10, 10, 0}, {3, 1, 10, 15, 0}});
  f.block(2, 7, {{3, 1, 11, 0, 0}, {3, 1, 11, 1, 0}});
  Decoded d = decodeFile(f);
  ASSERT_EQ(d.table.rowCount(), 4);
  // The table is not refilled here: its four rows date from series 1, while the series behind them
  // now holds a single measurement of 60 s.
  ASSERT_EQ(decodeSeries(*d.index, 2, "a.rad", *d.series).status, DecodeStatus::Ok);
  EXPECT_EQ(d.table.cell(1, 1), " 1 мар 11:00:00");
  EXPECT_EQ(d.table.cell(4, 1), "60");
  EXPECT_EQ(d.table.row(3), MeasurementTable::Row{});
  // Columns run 0..4 and rows 0..3 until the next fill, so each pair lies one step outside on one
  // side.
  for (auto [col, row] : {std::pair{-1, 1}, {5, 1}, {0, -1}, {0, 4}})
    EXPECT_EQ(d.table.cell(col, row), "") << col << "," << row;
  d.table.fill(*d.series);
  EXPECT_EQ(d.table.rowCount(), 2);
}

TEST(Decode, BadRecordDoublesTheNextNumerator) {
  FileBuilder f(1, 1000);
  // Minute 60 makes record 1 bad, and elapsed time stands still there. Measurement 2 then runs
  // from record 0, 10:00 to 10:10, which gives 2 * 1.28e9 / (1000 * 600) = 4267.
  f.block(1, 7, {{3, 1, 10, 0, 0}, {3, 1, 10, 60, 0}, {3, 1, 10, 10, 0}});
  Decoded d = decodeFile(f);
  ASSERT_EQ(d.outcome.status, DecodeStatus::Ok);
  ASSERT_EQ(d.outcome.messages.size(), 1u);
  EXPECT_EQ(d.outcome.messages[0], "Ошибка в файле. № изм=1  Мес=3  День=1  Час=10  Мин=60  Сек=0");
  const DecodedSeries& s = *d.series;
  EXPECT_EQ(s.elapsedSec[0], 0);
  EXPECT_EQ(s.elapsedSec[1], 0);
  EXPECT_EQ(s.elapsedSec[2], 600);
  EXPECT_EQ(s.activity[2], 4267);
  EXPECT_EQ(d.table.cell(3, 1), "не определено");
  EXPECT_EQ(d.table.cell(4, 1), "0");
  EXPECT_EQ(d.table.cell(4, 2), "600");
}

TEST(Decode, SameSecondIsABadMeasurement) {
  FileBuilder f(1, 1000);
  // A zero interval cannot serve as a divisor, so measurement 1 is reported as bad and the next
  // one takes the doubled numerator over its own 300 s.
  f.block(1, 7, {{3, 1, 10, 0, 0}, {3, 1, 10, 0, 0}, {3, 1, 10, 5, 0}});
  Decoded d = decodeFile(f);
  ASSERT_EQ(d.outcome.messages.size(), 1u);
  EXPECT_EQ(d.outcome.messages[0], "Ошибка в файле. № изм=1  Мес=3  День=1  Час=10  Мин=0  Сек=0");
  EXPECT_EQ(d.series->activity[2], 8533);  // 2.56e9 / 300000
}

TEST(Decode, YearWrapWithLeapDay) {
  FileBuilder f(1, 1000);
  // Year byte 3 starts the series in 2003, and the step from month 12 to month 1 moves it to 2004.
  // The series' year is that of its last record, not its first.
  f.block(1, 3, {{12, 31, 0, 0, 0}, {1, 1, 0, 0, 0}, {2, 29, 0, 0, 0}, {3, 1, 0, 0, 0}});
  Decoded d = decodeFile(f);
  ASSERT_EQ(d.outcome.status, DecodeStatus::Ok);
  EXPECT_TRUE(d.outcome.messages.empty());
  EXPECT_EQ(d.series->year, 2004);
  EXPECT_EQ(d.series->recordYear[0], 2003);
  EXPECT_EQ(d.series->recordYear[1], 2004);
  EXPECT_EQ(d.series->recordYear[3], 2004);
  // 29 February 2004 is a day of its own: 59 days after 1 January, one before 1 March.
  EXPECT_EQ(d.series->elapsedSec[2] - d.series->elapsedSec[1], 59 * 86400);
  EXPECT_EQ(d.series->elapsedSec[3], (1 + 59 + 1) * 86400);
  // Year byte 0 is 2000, a leap year (a century, leap by the 400-year rule).
  FileBuilder g(1, 1000);
  // If 2000 were not taken as a leap year, the first record would have no valid date and the whole
  // decode would fail.
  g.block(1, 0, {{2, 29, 0, 0, 0}, {2, 29, 1, 0, 0}});
  Decoded e = decodeFile(g);
  ASSERT_EQ(e.outcome.status, DecodeStatus::Ok);
  EXPECT_TRUE(e.outcome.messages.empty());
  EXPECT_EQ(e.series->recordYear[1], 2000);
  EXPECT_EQ(e.series->elapsedSec[1], 3600);
}

// A damaged month code must not count as a year wrap: the records after it stay in
// their year, and the next good one is measured over the doubled interval.
TEST(Decode, InvalidMonthNeverMovesTheYear) {
  FileBuilder f(1, 1000);
  f.block(1, 7, {{3, 10, 10, 0, 0}, {3, 10, 11, 0, 0}, {0, 10, 12, 0, 0}, {3, 10, 13, 0, 0}, {3, 10, 14, 0, 0}});
  Decoded d = decodeFile(f);
  ASSERT_EQ(d.outcome.status, DecodeStatus::Ok);
  ASSERT_EQ(d.outcome.messages.size(), 1u);
  EXPECT_EQ(d.outcome.messages[0], "Ошибка в файле. № изм=2  Мес=0  День=10  Час=12  Мин=0  Сек=0");
  const DecodedSeries& s = *d.series;
  for (int i = 0; i <= 4; ++i) EXPECT_EQ(s.recordYear[i], 2007) << i;
  EXPECT_EQ(s.year, 2007);
  // Measurement 3 runs from the last good record, 11:00, to 13:00.
  EXPECT_EQ(d.table.cell(4, 3), "7200");
  EXPECT_EQ(s.activity[3], 356);  // 2.56e9 / (1000 * 7200)
  // The damaged record loses no time overall: the total still spans 10:00 to 14:00.
  EXPECT_EQ(s.elapsedSec[4], 4 * 3600);
  EXPECT_EQ(s.seriesMeanActivity, 178);  // 4 * 0.64e9 / (1000 * 14400) = 177.8

  // A real wrap after a damaged month still counts, against the last valid month.
  FileBuilder g(1, 1000);
  g.block(1, 3, {{12, 31, 22, 0, 0}, {0, 31, 23, 0, 0}, {1, 1, 0, 0, 0}});
  Decoded e = decodeFile(g);
  ASSERT_EQ(e.outcome.status, DecodeStatus::Ok);
  EXPECT_EQ(e.series->recordYear[1], 2003);
  EXPECT_EQ(e.series->recordYear[2], 2004);
  // From 22:00 to midnight is two hours, which comes out only if the year moved exactly once.
  EXPECT_EQ(e.series->elapsedSec[2], 7200);
}

TEST(Decode, SeriesMean) {
  // 100 measurements of 300 s at 1000: 100 * 1.28e9 * 0.5 / (1000 * 30000) = 2133.33
  FileBuilder f(1, 1000);
  std::vector<Rec> recs;
  // A record every 300 s: i = 100 gives hour 30000 / 3600 = 8 and minute 500 % 60 = 20, still on
  // day 1, so the series spans 30000 s.
  for (int i = 0; i <= 100; ++i) recs.push_back({4, 1 + i * 300 / 86400, (i * 300 / 3600) % 24, (i * 5) % 60, 0});
  f.block(1, 7, recs);
  Decoded d = decodeFile(f);
  ASSERT_EQ(d.outcome.status, DecodeStatus::Ok);
  ASSERT_EQ(d.series->elapsedSec[100], 30000);
  // The mean carries a factor of 0.5, so equal measurements of 4267 average to 2133.
  EXPECT_EQ(d.series->seriesMeanActivity, 2133);
  EXPECT_EQ(meanActivityText(*d.series), "2133±320");
}

TEST(Decode, Failures) {
  // A bad first record fails the whole series because nothing before it can serve as a start; a
  // bad later record costs only a message and its own measurement.
  struct Case {
    const char* name;
    std::vector<Rec> recs;
    DecodeStatus status;
  } cases[] = {
      {"one record", {{3, 1, 10, 0, 0}}, DecodeStatus::NoMeasurements},
      {"first date bad", {{2, 30, 10, 0, 0}, {3, 1, 10, 0, 0}}, DecodeStatus::FirstRecordBadDate},
      {"first month 0", {{0, 1, 10, 0, 0}, {3, 1, 10, 0, 0}}, DecodeStatus::FirstRecordBadDate},
      {"first time bad", {{3, 1, 24, 0, 0}, {3, 1, 10, 0, 0}}, DecodeStatus::FirstRecordBadTime},
  };
  for (const Case& c : cases) {
    // A series of 3 measurements, then the failing one: the first stays as it was.
    FileBuilder f(1, 1000);
    f.block(4, 7, {{3, 1, 10, 0, 0}, {3, 1, 10, 5, 0}, {3, 1, 10, 10, 0}, {3, 1, 10, 15, 0}});
    f.block(9, 7, c.recs);
    auto index = std::make_unique<SeriesIndex>();
    parseSeriesIndex(f.bytes.data(), f.bytes.size(), *index);
    auto series = std::make_unique<DecodedSeries>();
    ASSERT_EQ(decodeSeries(*index, 1, "x.rad", *series).status, DecodeStatus::Ok);
    // Both decodes write to the same object, so a failing one must leave it untouched. The count 3
    // and number 4 checked below belong to the first block, while the title already names series
    // 9.
    DecodeOutcome out = decodeSeries(*index, 2, "x.rad", *series);
    EXPECT_EQ(out.status, c.status) << c.name;
    EXPECT_EQ(out.title, "Файл x.rad; Серия N 9") << c.name;
    EXPECT_EQ(series->measCount, 3) << c.name;
    EXPECT_EQ(series->seriesNumber, 4) << c.name;
  }
  FileBuilder f(1, 1000);
  f.block(9, 7, {{3, 1, 10, 0, 0}, {3, 1, 10, 5, 0}});
  // The file holds one series, so k = 2 is the first index past the end.
  Decoded d = decodeFile(f, 2);
  EXPECT_EQ(d.outcome.status, DecodeStatus::NoSuchSeries);
}

TEST(Decode, ChoicesForUndefinedValues) {
  {  // sensitivity 0: no activity, no mean, no division
    // Sensitivity is a divisor in both the activity and the mean, so 0 must leave both marked
    // unknown.
    FileBuilder f(1, 0);
    f.block(1, 7, {{3, 1, 10, 0, 0}, {3, 1, 10, 5, 0}});
    Decoded d = decodeFile(f);
    ASSERT_EQ(d.outcome.status, DecodeStatus::Ok);
    EXPECT_FALSE(d.series->activityKnown[1]);
    EXPECT_EQ(d.series->maxActivity, 0);
    EXPECT_FALSE(d.series->seriesMeanKnown);
    EXPECT_EQ(d.table.cell(3, 1), "не определено");
    EXPECT_EQ(meanActivityText(*d.series), "не определено");
  }
  {  // a clock set back: message, no activity, elapsed time holds, later ones normal
    FileBuilder f(1, 1000);
    // Record 2 is earlier than record 1, so measurement 2 is bad, yet it becomes the new start.
    // Measurement 3 runs 9:00 to 9:05 with a single numerator, 1.28e9 / 300000 = 4267, and elapsed
    // time goes on from 600 to 900. A repeated second, by contrast, doubles the next numerator.
    f.block(1, 7, {{3, 1, 10, 0, 0}, {3, 1, 10, 10, 0}, {3, 1, 9, 0, 0}, {3, 1, 9, 5, 0}});
    Decoded d = decodeFile(f);
    ASSERT_EQ(d.outcome.messages.size(), 1u);
    EXPECT_EQ(d.outcome.messages[0], "Ошибка в файле. № изм=2  Мес=3  День=1  Час=9  Мин=0  Сек=0");
    EXPECT_EQ(d.series->elapsedSec[2], 600);
    EXPECT_EQ(d.series->elapsedSec[3], 900);
    EXPECT_EQ(d.series->activity[3], 4267);
    EXPECT_FALSE(d.series->activityKnown[2]);
  }
  {  // a mean above 16 bits is kept whole
    // With sensitivity 1 and one second the activity is the bare 1.28e9 and the mean half of it,
    // far above 65535.
    FileBuilder f(1, 1);
    f.block(1, 7, {{3, 1, 10, 0, 0}, {3, 1, 10, 0, 1}});
    Decoded d = decodeFile(f);
    EXPECT_EQ(d.series->seriesMeanActivity, 640000000);
    EXPECT_EQ(d.series->activity[1], 1280000000);
  }
}
