#include "viewer/reports/core/range.h"

#include <gtest/gtest.h>

#include "measurement/history.h"
#include "viewer/reports/core/csv_export.h"
#include "viewer/reports/tests/report_fixture.h"

namespace rad {
namespace {

TEST(RangeForChoice, EachItemGivesARangeInsideTheSeries) {
  struct Case {
    viewer::reports::RangeChoice choice;
    int n, fv, vc, a, b;
    viewer::reports::MeasRange want;
  };
  const Case cases[] = {
      {viewer::reports::RangeChoice::Whole, 37, 1, 37, 1, 37, {1, 37}},
      {viewer::reports::RangeChoice::Visible, 37, 1, 37, 1, 37, {1, 37}},    // whole graph visible: as item 1
      {viewer::reports::RangeChoice::Visible, 37, 10, 11, 1, 37, {10, 20}},  // after a zoom to 10..20
      {viewer::reports::RangeChoice::Explicit, 37, 1, 37, 5, 9, {5, 9}},
      {viewer::reports::RangeChoice::Explicit, 37, 1, 37, 5, 3, {5, 5}},  // last never below first
      {viewer::reports::RangeChoice::Explicit, 37, 1, 37, 0, 99, {1, 37}},
      {viewer::reports::RangeChoice::Explicit, 37, 1, 37, 40, 50, {37, 37}},
      {viewer::reports::RangeChoice::Explicit, 37, 1, 37, -3, -1, {1, 1}},
      {viewer::reports::RangeChoice::Whole, 1, 1, 1, 0, 0, {1, 1}},
  };
  for (const Case& c : cases) {
    const viewer::reports::MeasRange r = viewer::reports::rangeForChoice(c.choice, c.n, c.fv, c.vc, c.a, c.b);
    EXPECT_EQ(r, c.want) << static_cast<int>(c.choice) << " " << c.a << ".." << c.b;
    EXPECT_TRUE(viewer::reports::rangeInside(r, c.n));
  }
}

TEST(Averaging, WorkedExamples) {
  struct Case {
    int64_t n, t, sens, want;
  };
  const Case cases[] = {
      {4, 3600, 250, 5689},       // 5688.89
      {1000, 8640000, 250, 593},  // 100 days, 592.59
      {1, 10240000, 250, 0},      // exactly 0.5: halves go to even
      {1, 2048000, 250, 2},       // exactly 2.5
      {3, 2048000, 250, 8},       // exactly 7.5
      {1, 1, 1, 1280000000},      // far beyond 16 bits: printed as it is
  };
  for (const Case& c : cases) {
    const viewer::reports::RangeMean m = viewer::reports::averageActivity(c.n, c.t, c.sens);
    EXPECT_TRUE(m.known);
    EXPECT_EQ(m.value, c.want) << c.n << " " << c.t << " " << c.sens;
  }
  EXPECT_EQ(viewer::reports::rangeMeanText(viewer::reports::averageActivity(4, 3600, 250)), "5689");
}

TEST(Averaging, OneMeasurementEqualsItsOwnActivity) {
  const test::Decoded d = test::threeMeasurements();
  for (int i = 1; i <= static_cast<int>(d.series->measCount); ++i) {
    const viewer::reports::RangeMean m = viewer::reports::averageOverRange(*d.series, {i, i});
    EXPECT_TRUE(m.known);
    EXPECT_EQ(m.value, d.series->activity[static_cast<std::size_t>(i)]) << i;
  }
  // The whole series: 3 measurements over 192000 s, twice the ЭРОА value.
  EXPECT_EQ(viewer::reports::averageOverRange(*d.series, {1, 3}).value, 80);
}

TEST(Averaging, NoTimeOrNoSensitivityHasNoMean) {
  EXPECT_FALSE(viewer::reports::averageActivity(3, 0, 250).known);
  EXPECT_FALSE(viewer::reports::averageActivity(3, 600, 0).known);
  EXPECT_FALSE(viewer::reports::averageActivity(3, -5, 250).known);
  EXPECT_EQ(viewer::reports::rangeMeanText(viewer::reports::averageActivity(3, 600, 0)), "не определено");

  // A measurement of 0 s (two records in the same second) over a range of its own.
  test::FileBuilder f(1, 1000);
  f.block(1, 4, {{1, 1, 10, 0, 0}, {1, 1, 10, 0, 0}, {1, 1, 10, 10, 0}});
  const test::Decoded d = test::decodeBytes(f.bytes, "/tmp/x.rad");
  EXPECT_FALSE(viewer::reports::averageOverRange(*d.series, {1, 1}).known);
  EXPECT_EQ(viewer::reports::averageOverRange(*d.series, {1, 2}).value, 4267);  // 2 x 1.28e9 / 600000

  const test::Decoded zero = test::regular(3, 60, 0);
  EXPECT_FALSE(viewer::reports::averageOverRange(*zero.series, {1, 3}).known);
}

// A range outside the series has no mean, also where the series would have one and
// where a longer series was decoded before into the same place.
TEST(Averaging, RangeOutsideTheSeriesHasNoMean) {
  test::FileBuilder f(1, 1000);
  f.block(1, 4, {{1, 1, 0, 0, 0}, {1, 1, 1, 0, 0}, {1, 1, 2, 0, 0}, {1, 1, 3, 0, 0}, {1, 1, 4, 0, 0}, {1, 1, 5, 0, 0}});
  f.block(2, 4, {{1, 2, 0, 0, 0}, {1, 2, 0, 1, 0}, {1, 2, 0, 2, 0}, {1, 2, 0, 3, 0}});
  test::Decoded d = test::decodeBytes(f.bytes, "a.rad");
  ASSERT_EQ(viewer::data::decodeSeries(*d.index, 2, "a.rad", *d.series).status, measurement::DecodeStatus::Ok);
  ASSERT_EQ(d.series->measCount, 3);
  EXPECT_EQ(viewer::reports::averageOverRange(*d.series, {1, 3}).value, 21333);  // 3 x 1.28e9 / (1000 x 180)
  for (const viewer::reports::MeasRange r :
       {viewer::reports::MeasRange{0, 3}, viewer::reports::MeasRange{1, 4}, viewer::reports::MeasRange{4, 5},
        viewer::reports::MeasRange{0, 0}, viewer::reports::MeasRange{3, 2}})
    EXPECT_FALSE(viewer::reports::averageOverRange(*d.series, r).known) << r.first << ".." << r.last;
}

// A history: the mean is weighted by each measurement's own time, neither the gap nor
// a conflicting copy counts, and a row's exposure is its own interval.
TEST(Averaging, HistoryWeighsEachMeasurementsOwnTime) {
  auto meas = [](uint8_t h1, uint8_t h2, int64_t a) {
    measurement::HistoryMeasurement m;
    m.startYear = m.endYear = 2025;
    m.start = {3, 1, h1, 0, 0};
    m.end = {3, 1, h2, 0, 0};
    m.activity = a;
    m.sensitivity = static_cast<uint16_t>(1000 + h1);  // differs from one to the next
    return m;
  };
  std::vector<measurement::HistoryMeasurement> ms{meas(0, 1, 100), meas(6, 8, 400), meas(6, 8, 4000)};
  ms[1].conflict = ms[2].conflict = true;
  const measurement::DecodedSeries s = measurement::historySeries(ms, "t");
  const viewer::reports::RangeMean all = viewer::reports::averageOverRange(s, {1, 3});
  ASSERT_TRUE(all.known);
  EXPECT_EQ(all.value, 300);                                             // (100 x 1 h + 400 x 2 h) / 3 h
  EXPECT_EQ(viewer::reports::averageOverRange(s, {3, 3}).known, false);  // a copy alone takes no time
  const std::string csv = viewer::reports::buildCsv(s, {1, 3});
  EXPECT_NE(csv.find("2025-03-01T06:00:00,2025-03-01T08:00:00,7200,"), std::string::npos) << csv;
  EXPECT_EQ(csv.find("25200"), std::string::npos) << csv;
}

}  // namespace
}  // namespace rad
