#include "viewer/reports/core/range_stats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "viewer/reports/tests/report_fixture.h"
#include "viewer/reports/text/stats_text.h"

namespace rad {
namespace {

// Sensitivity 1000; hourly records with the third one impossible (32 January):
// measurement 2 is damaged and measurement 3 spans 01:00..03:00 with the doubled count.
test::Decoded withDamagedRecord() {
  test::FileBuilder f(12, 1000);
  f.block(3, 4, {{1, 1, 0, 0, 0}, {1, 1, 1, 0, 0}, {1, 32, 2, 0, 0}, {1, 1, 3, 0, 0}, {1, 1, 4, 0, 0}});
  test::Decoded d;
  measurement::parseSeriesIndex(f.bytes.data(), f.bytes.size(), *d.index);
  viewer::data::decodeSeries(*d.index, 1, "/tmp/damaged.rad", *d.series);
  return d;
}

// Every figure below was worked out by hand from the definitions:
// mean = n·1.28e9/(T·S), counts = 128 n, U = mean·√(0.15² + (2/√counts)²), ЭРОА = 0.5 mean.
TEST(RangeStatistics, AgreesWithAHandCalculation) {
  const test::Decoded three = test::threeMeasurements();  // 32000, 96000, 64000 s at S 250
  const test::Decoded damaged = withDamagedRecord();
  const test::Decoded flat = test::regular(10, 3600);  // ten hours at S 1000, all 356
  struct Case {
    const char* what;
    const measurement::DecodedSeries* s;
    viewer::reports::MeasRange r;
    int64_t seconds, counts;
    double mean;
    int64_t rounded, min, max;
    double expanded;
    std::vector<int> damaged;
  };
  const Case cases[] = {
      // 1.28e9/(250·32000) = 160; 2/√128 = 0.176777; √(0.0225 + 0.03125) = 0.231840
      {"one measurement", three.series.get(), {1, 1}, 32000, 128, 160.0, 160, 160, 160, 37.0944, {}},
      // 3.84e9/(250·192000) = 80; 2/√384 = 0.102062; √(0.0225 + 0.0104167) = 0.181430
      {"whole series", three.series.get(), {1, 3}, 192000, 384, 80.0, 80, 53, 160, 14.5144, {}},
      // 2.56e9/(1000·7200) = 355.556; 2/√256 = 0.125; √(0.0225 + 0.015625) = 0.195256
      {"over a damaged record", damaged.series.get(), {2, 3}, 7200, 256, 355.5556, 356, 356, 356, 69.4244, {2}},
      // 5.12e9/(1000·14400) = 355.556; 2/√512 = 0.0883883; √(0.0225 + 0.0078125) = 0.174105
      {"damaged series whole", damaged.series.get(), {1, 4}, 14400, 512, 355.5556, 356, 356, 356, 61.9041, {2}},
      // 12.8e9/(1000·36000) = 355.556; 2/√1280 = 0.0559017; √(0.0225 + 0.003125) = 0.160078
      {"identical values", flat.series.get(), {1, 10}, 36000, 1280, 355.5556, 356, 356, 356, 56.9166, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const viewer::reports::RangeStats st = viewer::reports::rangeStatistics(*c.s, c.r);
    EXPECT_EQ(st.count, c.r.last - c.r.first + 1);
    EXPECT_EQ(st.seconds, c.seconds);
    EXPECT_EQ(st.counts, c.counts);
    ASSERT_TRUE(st.meanKnown);
    EXPECT_NEAR(st.mean, c.mean, 1e-3);
    EXPECT_EQ(st.meanRounded, c.rounded);
    ASSERT_TRUE(st.extremesKnown);
    EXPECT_EQ(st.min, c.min);
    EXPECT_EQ(st.max, c.max);
    EXPECT_NEAR(st.expanded, c.expanded, 1e-3);
    EXPECT_NEAR(st.eroa, c.mean / 2, 1e-3);
    EXPECT_NEAR(st.eroaExpanded, c.expanded / 2, 1e-3);
    EXPECT_EQ(st.damaged, c.damaged);
  }
}

TEST(RangeStatistics, PeriodExtremesAndDamagedRuns) {
  const test::Decoded three = test::threeMeasurements();
  const viewer::reports::RangeStats st = viewer::reports::rangeStatistics(*three.series, {1, 3});
  EXPECT_EQ(st.start, (measurement::TimeRecord{3, 5, 7, 4, 9}));
  EXPECT_EQ(st.end, (measurement::TimeRecord{3, 7, 12, 24, 9}));
  EXPECT_EQ(st.startYear, 2003);
  EXPECT_EQ(st.minAt, 2);  // 53
  EXPECT_EQ(st.maxAt, 1);  // 160

  const test::Decoded damaged = withDamagedRecord();
  const viewer::reports::RangeStats d = viewer::reports::rangeStatistics(*damaged.series, {1, 4});
  EXPECT_EQ(d.gaps, (std::vector<viewer::reports::DamagedRun>{{2, 2}}));
  // The damaged measurement alone: no time, so no mean, no extremes, no verdict.
  const viewer::reports::RangeStats only = viewer::reports::rangeStatistics(*damaged.series, {2, 2});
  EXPECT_FALSE(only.meanKnown);
  EXPECT_FALSE(only.extremesKnown);
  ASSERT_EQ(only.verdicts.size(), 2u);
  for (const viewer::reports::LevelVerdict& v : only.verdicts) EXPECT_EQ(v.verdict, viewer::reports::Verdict::NoValue);
}

TEST(Verdict, AtAndAroundTheLevel) {
  // 100 ± 10 against levels on both edges of the interval and just beyond them.
  struct Case {
    double level;
    viewer::reports::Verdict want;
  };
  const Case cases[] = {
      {111, viewer::reports::Verdict::Below},        {110.001, viewer::reports::Verdict::Below},
      {110, viewer::reports::Verdict::Undetermined}, {109.999, viewer::reports::Verdict::Undetermined},
      {100, viewer::reports::Verdict::Undetermined}, {90.001, viewer::reports::Verdict::Undetermined},
      {90, viewer::reports::Verdict::Undetermined},  {89.999, viewer::reports::Verdict::Above},
      {50, viewer::reports::Verdict::Above},
  };
  for (const Case& c : cases) EXPECT_EQ(viewer::reports::verdictFor(100, 10, c.level), c.want) << c.level;
  // With no uncertainty only the level itself is undetermined.
  EXPECT_EQ(viewer::reports::verdictFor(100, 0, 100), viewer::reports::Verdict::Undetermined);
  EXPECT_EQ(viewer::reports::verdictFor(100, 0, 100.001), viewer::reports::Verdict::Below);
}

TEST(Verdict, EachLevelOfARangeAndWhatWouldDecideIt) {
  const test::Decoded three = test::threeMeasurements();
  // Measurement 1: ОА 160 ± 37.09, ЭРОА 80 ± 18.55; counting (17.7 %) outweighs the instrument (15 %).
  viewer::reports::StatsSettings settings;
  settings.levels = {{viewer::reports::LevelKind::Eroa, 100},     {viewer::reports::LevelKind::Eroa, 200},
                     {viewer::reports::LevelKind::Eroa, 98.5},    {viewer::reports::LevelKind::Eroa, 61.0},
                     {viewer::reports::LevelKind::Eroa, 61.5},    {viewer::reports::LevelKind::Activity, 160},
                     {viewer::reports::LevelKind::Activity, 122}, {viewer::reports::LevelKind::Activity, 123},
                     {viewer::reports::LevelKind::Activity, 197}};
  const viewer::reports::RangeStats st = viewer::reports::rangeStatistics(*three.series, {1, 1}, settings);
  const viewer::reports::Verdict want[] = {
      viewer::reports::Verdict::Below, viewer::reports::Verdict::Below,        viewer::reports::Verdict::Undetermined,
      viewer::reports::Verdict::Above, viewer::reports::Verdict::Undetermined, viewer::reports::Verdict::Undetermined,
      viewer::reports::Verdict::Above, viewer::reports::Verdict::Undetermined, viewer::reports::Verdict::Undetermined};
  ASSERT_EQ(st.verdicts.size(), std::size(want));
  for (std::size_t i = 0; i < std::size(want); ++i) {
    const viewer::reports::LevelVerdict& v = st.verdicts[i];
    EXPECT_EQ(v.level, settings.levels[i]);
    EXPECT_EQ(v.verdict, want[i]) << i;
    EXPECT_EQ(v.longerMeasurementDecides, want[i] == viewer::reports::Verdict::Undetermined) << i;
    EXPECT_NEAR(v.value, v.level.kind == viewer::reports::LevelKind::Eroa ? 80 : 160, 1e-9);
  }
  // A larger instrument part makes the counting part the smaller one: time would not decide.
  settings.instrumentUncertainty = 0.3;
  settings.levels = {{viewer::reports::LevelKind::Activity, 160}};
  const viewer::reports::RangeStats wide = viewer::reports::rangeStatistics(*three.series, {1, 1}, settings);
  EXPECT_NEAR(wide.expanded, 160 * std::sqrt(0.09 + 0.03125), 1e-6);
  EXPECT_EQ(wide.verdicts[0].verdict, viewer::reports::Verdict::Undetermined);
  EXPECT_FALSE(wide.verdicts[0].longerMeasurementDecides);
  // The factor is the lab's: F = 0.4 puts ЭРОА 64 ± 14.84 against 100.
  settings.eroaFactor = 0.4;
  settings.instrumentUncertainty = 0.15;
  settings.levels = {{viewer::reports::LevelKind::Eroa, 100}, {viewer::reports::LevelKind::Eroa, 78}};
  const viewer::reports::RangeStats f = viewer::reports::rangeStatistics(*three.series, {1, 1}, settings);
  EXPECT_NEAR(f.eroa, 64, 1e-9);
  EXPECT_EQ(f.verdicts[0].verdict, viewer::reports::Verdict::Below);
  EXPECT_EQ(f.verdicts[1].verdict, viewer::reports::Verdict::Undetermined);
}

// The one reading of levels and figures that radreport's options, the viewer's dialog
// and its settings file share.
TEST(StatsSettingsText, LevelsAndLimits) {
  using Levels = std::vector<viewer::reports::ReferenceLevel>;
  struct Case {
    const char* text;
    std::optional<Levels> want;
  };
  for (const Case& c : {
           Case{"ЭРОА:100", Levels{{viewer::reports::LevelKind::Eroa, 100}}},
           Case{" eroa:100 ;oa:300.25 ; ОА:0.5", Levels{{viewer::reports::LevelKind::Eroa, 100},
                                                        {viewer::reports::LevelKind::Activity, 300.25},
                                                        {viewer::reports::LevelKind::Activity, 0.5}}},
           Case{"", std::nullopt},
           Case{"ЭРОА:100;", std::nullopt},
           Case{"ЭРОА:0", std::nullopt},
           Case{"ЭРОА:-1", std::nullopt},
           Case{"ЭРОА:1e3", std::nullopt},
           Case{"ЭРОА:inf", std::nullopt},
           Case{"ЭРОА: 100", std::nullopt},
           Case{"радон:100", std::nullopt},
           Case{"ЭРОА100", std::nullopt},
       })
    EXPECT_EQ(viewer::reports::parseReferenceLevels(c.text), c.want) << c.text;
  Levels many(viewer::reports::kMaxReferenceLevels, {viewer::reports::LevelKind::Activity, 7});
  EXPECT_EQ(viewer::reports::parseReferenceLevels(viewer::reports::referenceLevelsText(many)), many);
  many.push_back(many.back());
  EXPECT_EQ(viewer::reports::parseReferenceLevels(viewer::reports::referenceLevelsText(many)), std::nullopt);
  // The text form reads back as the same numbers.
  for (const double v : {100.0, 150.5, 0.1, 1e-7, 123456789.125})
    EXPECT_EQ(viewer::reports::parseDecimal(viewer::reports::decimalText(v)), v) << v;
  EXPECT_EQ(viewer::reports::referenceLevelsText(viewer::reports::defaultReferenceLevels()), "ЭРОА:100; ЭРОА:200");
  EXPECT_EQ(viewer::reports::decimalText(viewer::reports::percentOf(viewer::reports::kDefaultInstrumentUncertainty)),
            "15");

  EXPECT_TRUE(viewer::reports::validEroaFactor(1));
  EXPECT_TRUE(viewer::reports::validEroaFactor(0.001));
  EXPECT_FALSE(viewer::reports::validEroaFactor(0));
  EXPECT_FALSE(viewer::reports::validEroaFactor(1.0001));
  EXPECT_FALSE(viewer::reports::validEroaFactor(std::nan("")));
  EXPECT_TRUE(viewer::reports::validInstrumentPercent(0));
  EXPECT_TRUE(viewer::reports::validInstrumentPercent(100));
  EXPECT_FALSE(viewer::reports::validInstrumentPercent(-0.1));
  EXPECT_FALSE(viewer::reports::validInstrumentPercent(100.1));
  EXPECT_FALSE(viewer::reports::validInstrumentPercent(std::nan("")));
}

}  // namespace
}  // namespace rad
