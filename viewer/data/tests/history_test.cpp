#include "measurement/history.h"
#include "measurement/calendar.h"
#include "viewer/data/text/decode_text.h"
#include "viewer/data/text/time_text.h"

#include <gtest/gtest.h>

using namespace rad::measurement;
using namespace rad::viewer::data;

namespace {

// Start and end share one year here, so a measurement across New Year needs its endYear set
// afterwards; sensitivity is 1000 throughout.
HistoryMeasurement meas(TimeRecord start, TimeRecord end, int64_t activity, uint16_t series, uint16_t index,
                        const std::string& source, int year = 2025) {
  HistoryMeasurement m;
  m.startYear = year;
  m.start = start;
  m.endYear = year;
  m.end = end;
  m.activity = activity;
  m.sensitivity = 1000;
  m.series = series;
  m.seriesIndex = index;
  m.source = source;
  return m;
}

// Series 5 of a.rad: three hours from 10:00; series 6 of b.rad two hours later, whose
// second interval the archive holds twice with different values; then series 6 goes on
// in c.rad without a pause, its hour measuring an activity of 0.
std::vector<HistoryMeasurement> twoSeries() {
  std::vector<HistoryMeasurement> ms{
      meas({3, 1, 10, 0, 0}, {3, 1, 11, 0, 0}, 100, 5, 1, "a.rad"),
      meas({3, 1, 11, 0, 0}, {3, 1, 12, 0, 0}, 200, 5, 2, "a.rad"),
      meas({3, 1, 12, 0, 0}, {3, 1, 13, 0, 0}, 300, 5, 3, "a.rad"),
      meas({3, 1, 15, 0, 0}, {3, 1, 15, 30, 0}, 400, 6, 1, "b.rad"),
      meas({3, 1, 15, 30, 0}, {3, 1, 16, 0, 0}, 500, 6, 2, "b.rad"),
      meas({3, 1, 15, 30, 0}, {3, 1, 16, 0, 0}, 900, 6, 2, "b.rad"),
      meas({3, 1, 16, 0, 0}, {3, 1, 17, 0, 0}, -1, 6, 3, "b.rad"),
      meas({3, 1, 17, 0, 0}, {3, 1, 18, 0, 0}, 0, 6, 4, "c.rad"),
  };
  ms[4].conflict = ms[5].conflict = true;
  return ms;
}

}  // namespace

TEST(History, GapsCopiesAndOrigins) {
  const DecodedSeries s = historySeries(twoSeries(), "Прибор 12");
  ASSERT_EQ(s.measCount, 8u);
  EXPECT_EQ(s.seriesTitle, "Прибор 12");
  EXPECT_EQ(s.elapsedSec, (std::vector<int64_t>{0, 3600, 7200, 10800, 19800, 21600, 21600, 25200, 28800}));
  // The measurement after the gap starts at 5 h, not where the one before ended.
  EXPECT_EQ(startSec(s, 4), 18000);
  EXPECT_EQ(startSec(s, 3), 7200);
  EXPECT_EQ(startSec(s, 6), 19800);  // the copy spans its original's interval
  struct Case {
    std::size_t i;
    uint8_t flags;
    uint16_t series;
    std::string_view source;
  } cases[] = {
      {1, HistoryMarks::kSeriesStart, 5, "a.rad"},
      {3, 0, 5, "a.rad"},
      {4, HistoryMarks::kSeriesStart | HistoryMarks::kAfterGap, 6, "b.rad"},
      {5, HistoryMarks::kConflict, 6, "b.rad"},
      {6, HistoryMarks::kConflict | HistoryMarks::kCopy, 6, "b.rad"},
      {7, 0, 6, "b.rad"},
      {8, HistoryMarks::kSeriesStart, 6, "c.rad"},  // another file, no gap
  };
  for (const Case& c : cases) {
    EXPECT_EQ(historyFlags(s, c.i), c.flags) << c.i;
    const MeasurementOrigin o = measurementOrigin(s, c.i);
    EXPECT_EQ(o.series, c.series) << c.i;
    EXPECT_EQ(o.source, c.source) << c.i;
  }
  EXPECT_EQ(measurementOrigin(s, 6).seriesIndex, 2);
  EXPECT_EQ(s.history.sources.size(), 3u);
  EXPECT_FALSE(s.activityKnown[7]);
  EXPECT_TRUE(s.activityKnown[8]);  // 0 is a value measured, not an unknown one
  EXPECT_EQ(s.activity[8], 0);
  EXPECT_EQ(s.maxActivity, 900);
  // Half the time-weighted mean of the drawn measurements: (100+200+300+0)h + (400+500)/2 h over 5 h.
  EXPECT_TRUE(s.seriesMeanKnown);
  EXPECT_EQ(s.seriesMeanActivity, 105);  // 1050 / 5 / 2
  long double mean = -1;
  EXPECT_TRUE(historyMeanActivity(s, 7, 8, mean));  // the unknown hour left out, the 0 counted
  EXPECT_EQ(mean, 0);

  MeasurementTable table;
  table.fill(s);
  ASSERT_EQ(table.rowCount(), 9);
  EXPECT_EQ(table.row(3), (MeasurementTable::Row{"3", " 1 мар 12:00:00", " 1 мар 13:00:00", "300±45", "3600"}));
  EXPECT_EQ(table.row(4), (MeasurementTable::Row{"4", " 1 мар 15:00:00", " 1 мар 15:30:00", "400±60", "1800"}));
  EXPECT_EQ(table.row(5), (MeasurementTable::Row{"5", " 1 мар 15:30:00", " 1 мар 16:00:00", "500±75", "1800"}));
  EXPECT_EQ(table.row(6), (MeasurementTable::Row{"6", " 1 мар 15:30:00", " 1 мар 16:00:00", "900±135", "1800"}));
  EXPECT_EQ(table.row(7), (MeasurementTable::Row{"7", " 1 мар 16:00:00", " 1 мар 17:00:00", "не определено", "3600"}));
  EXPECT_EQ(table.row(8), (MeasurementTable::Row{"8", " 1 мар 17:00:00", " 1 мар 18:00:00", "0±0", "3600"}));
}

// Series 3 of c.rad from 10:00, after series 2 of b.rad; odd.rad holds two of its hours
// again half an hour later, with other values (a download through a clock set wrong).
// The line stays on c.rad, odd.rad's rows stand beside it, and every row keeps its own
// start, end and exposure.
TEST(History, AShiftedCopyStandsBesideTheLine) {
  std::vector<HistoryMeasurement> ms{
      meas({3, 1, 8, 0, 0}, {3, 1, 9, 0, 0}, 100, 2, 7, "b.rad"),
      meas({3, 1, 9, 0, 0}, {3, 1, 9, 50, 0}, 110, 2, 8, "b.rad"),
      meas({3, 1, 10, 0, 0}, {3, 1, 11, 0, 0}, 200, 3, 1, "c.rad"),
      meas({3, 1, 10, 30, 0}, {3, 1, 11, 30, 0}, 900, 3, 1, "odd.rad"),
      meas({3, 1, 11, 0, 0}, {3, 1, 12, 0, 0}, 210, 3, 2, "c.rad"),
      meas({3, 1, 11, 30, 0}, {3, 1, 12, 30, 0}, 910, 3, 2, "odd.rad"),
      meas({3, 1, 12, 0, 0}, {3, 1, 13, 0, 0}, 220, 3, 3, "c.rad"),
      meas({3, 1, 13, 0, 0}, {3, 1, 14, 0, 0}, 230, 3, 4, "c.rad"),
  };
  for (int i : {2, 3, 4, 5, 6}) ms[static_cast<std::size_t>(i)].conflict = true;
  const DecodedSeries s = historySeries(ms, "t");
  ASSERT_EQ(s.measCount, 8u);
  using M = HistoryMarks;
  const uint8_t flags[] = {M::kSeriesStart,
                           0,
                           M::kSeriesStart | M::kAfterGap | M::kConflict,
                           M::kConflict | M::kCopy,
                           M::kConflict,
                           M::kConflict | M::kCopy,
                           M::kConflict,
                           0};
  MeasurementTable table;
  table.fill(s);
  for (std::size_t i = 1; i <= 8; ++i) {
    const HistoryMeasurement& m = ms[i - 1];
    EXPECT_EQ(historyFlags(s, i), flags[i - 1]) << i;
    EXPECT_EQ(table.cell(1, static_cast<int>(i)), formatRecordTime(m.start)) << i;
    EXPECT_EQ(table.cell(2, static_cast<int>(i)), formatRecordTime(m.end)) << i;
    const int64_t own = recordSeconds(m.endYear, m.end) - recordSeconds(m.startYear, m.start);
    EXPECT_EQ(exposureSec(s, i), own) << i;
    EXPECT_EQ(table.cell(4, static_cast<int>(i)), std::to_string(own)) << i;
  }
  // The line: b.rad, the gap, then c.rad's hours one after another.
  EXPECT_EQ(s.elapsedSec, (std::vector<int64_t>{0, 3600, 6600, 10800, 10800, 14400, 14400, 18000, 21600}));
  EXPECT_EQ(startSec(s, 4), 9000);
  EXPECT_EQ(endSec(s, 4), 12600);
  // One stretch of disagreement, from c.rad's 10:00 to its 13:00.
  ASSERT_EQ(s.history.conflicts.size(), 1u);
  EXPECT_EQ(s.history.conflicts[0].from, 7200);
  EXPECT_EQ(s.history.conflicts[0].to, 18000);
  // The mean is the line's: b.rad and c.rad only.
  long double mean = 0;
  ASSERT_TRUE(historyMeanActivity(s, 3, 7, mean));
  EXPECT_EQ(mean, 210);
}

TEST(History, FileSeriesOriginIsItsOwnSeries) {
  DecodedSeries s;
  // Gives measurements 1 to 3, so index 4 below is outside and yields series 0.
  s.resize(3);
  s.seriesNumber = 9;
  EXPECT_FALSE(s.isHistory());
  const MeasurementOrigin o = measurementOrigin(s, 2);
  EXPECT_EQ(o.series, 9);
  EXPECT_EQ(o.seriesIndex, 2);
  EXPECT_TRUE(o.source.empty());
  EXPECT_EQ(historyFlags(s, 2), 0);
  EXPECT_EQ(measurementOrigin(s, 4).series, 0);  // outside the series
}

// Bad intervals keep their rows but take no time; a year's wrap is read from the years given.
TEST(History, BadIntervalsAndYearWrap) {
  std::vector<HistoryMeasurement> ms{
      meas({12, 31, 22, 0, 0}, {12, 31, 23, 0, 0}, 10, 1, 1, "y.rad"),
      meas({12, 31, 23, 0, 0}, {1, 1, 0, 0, 0}, 20, 1, 2, "y.rad"),
      meas({1, 1, 0, 0, 0}, {2, 30, 0, 0, 0}, 30, 1, 3, "y.rad", 2026),  // no such day
      meas({1, 1, 2, 0, 0}, {1, 1, 1, 0, 0}, 40, 1, 4, "y.rad", 2026),   // ends before it starts
      meas({1, 1, 2, 0, 0}, {1, 1, 3, 0, 0}, 50, 1, 5, "y.rad", 2026),
  };
  // Without this the interval from 23:00 to 0:00 would run backwards within 2025.
  ms[1].endYear = 2026;
  const DecodedSeries s = historySeries(ms, "t");
  ASSERT_EQ(s.measCount, 5u);
  // Measurements 3 and 4 add nothing, so 7200 repeats. The fifth ends at 3:00 on 1 January, 5 h
  // after the first start at 22:00, giving 18000.
  EXPECT_EQ(s.elapsedSec, (std::vector<int64_t>{0, 3600, 7200, 7200, 7200, 18000}));
  EXPECT_FALSE(s.activityKnown[3]);
  EXPECT_FALSE(s.activityKnown[4]);
  EXPECT_TRUE(s.activityKnown[5]);
  EXPECT_EQ(s.year, 2026);
  // It starts at 14400 while the elapsed time stood at 7200, so it follows a gap.
  EXPECT_TRUE(historyFlags(s, 5) & HistoryMarks::kAfterGap);
  EXPECT_EQ(startYear(s, 5), 2026);
}

TEST(History, GrowsPastAFilesLimit) {
  std::vector<HistoryMeasurement> ms;
  const int n = 100000;
  ms.reserve(n);
  int year = 2020;
  TimeRecord t{1, 1, 0, 0, 0};
  for (int i = 0; i < n; ++i) {  // hourly, across years
    TimeRecord e = t;
    int endYear = year;
    if (++e.hour == 24) {
      e.hour = 0;
      if (++e.day > daysInMonth(year, e.month)) {
        e.day = 1;
        if (++e.month == 13) e.month = 1, ++endYear;
      }
    }
    HistoryMeasurement m = meas(t, e, i % 1000, static_cast<uint16_t>(1 + i / 1000), 1, "h.rad", year);
    m.endYear = endYear;
    ms.push_back(m);
    t = e;
    year = endYear;
  }
  const DecodedSeries s = historySeries(ms, "t");
  ASSERT_EQ(s.measCount, static_cast<uint32_t>(n));
  EXPECT_EQ(s.elapsedSec[n], int64_t{n} * 3600);
  EXPECT_TRUE(s.history.starts.empty());  // every start is the end before it
  MeasurementTable table;
  table.fill(s);
  EXPECT_EQ(table.rowCount(), n + 1);
  EXPECT_EQ(table.cell(0, n), std::to_string(n));
}
