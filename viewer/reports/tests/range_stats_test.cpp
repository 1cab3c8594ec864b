#include "viewer/reports/core/range_stats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "viewer/reports/tests/damaged_edges.h"
#include "viewer/reports/tests/report_fixture.h"
#include "viewer/reports/text/stats_text.h"

namespace rad {
namespace {

using test::control;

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

// Every range whose edge meets the damaged record of bad-record.rad, as the statistics
// and averaging («Просмотр › Усреднение») give it, against the hand-worked table.
TEST(RangeStatistics, EdgesOfADamagedRecordAgreeWithTheHandWorkedTable) {
  const test::Decoded d = test::decodeFile(RAD_SAMPLES_DIR "/bad-record.rad");
  for (const test::DamagedEdge& c : test::damagedEdges()) {
    SCOPED_TRACE(c.what);
    const viewer::reports::MeasRange r{c.first, c.last};
    const viewer::reports::RangeStats st = viewer::reports::rangeStatistics(*d.series, r);
    EXPECT_EQ(st.counts, c.counts);
    EXPECT_EQ(st.seconds, c.seconds);
    EXPECT_EQ(st.damaged, c.damaged);
    ASSERT_EQ(st.meanKnown, c.meanKnown());
    ASSERT_EQ(st.periodKnown, *c.start != '\0');
    if (st.periodKnown) {
      EXPECT_EQ(viewer::reports::recordTimeWithYear(st.start, st.startYear), c.start);
      EXPECT_EQ(viewer::reports::recordTimeWithYear(st.end, st.endYear), c.end);
    }
    const viewer::reports::RangeMean averaged = viewer::reports::averageOverRange(*d.series, r);
    EXPECT_EQ(averaged.known, c.meanKnown());
    if (!c.meanKnown()) continue;
    EXPECT_NEAR(st.mean, c.mean(), 1e-6);
    EXPECT_EQ(st.meanRounded, c.meanRounded());
    EXPECT_EQ(averaged.value, c.meanRounded());
    // Counts over time lie between the range's own extremes.
    ASSERT_TRUE(st.extremesKnown);
    EXPECT_LE(st.min, averaged.value);
    EXPECT_GE(st.max, averaged.value);
  }
}

TEST(RangeStatistics, ARunOfDamagedRecordsAndAClockSetBack) {
  // Sensitivity 1000. Records 2 and 3 impossible (32 January): measurement 4 measured
  // 01:00 → 04:00 and holds the counts of 2, 3 and its own, 384 over 10800 s.
  test::FileBuilder run(12, 1000);
  run.block(3, 4, {{1, 1, 0, 0, 0}, {1, 1, 1, 0, 0}, {1, 32, 2, 0, 0}, {1, 32, 3, 0, 0}, {1, 1, 4, 0, 0}});
  const test::Decoded d = test::decodeBytes(run.bytes, "/tmp/run.rad");
  const viewer::reports::RangeStats four = viewer::reports::rangeStatistics(*d.series, {4, 4});
  EXPECT_EQ(four.counts, 384);
  EXPECT_EQ(four.seconds, 10800);
  EXPECT_NEAR(four.mean, 384e7 / (10800.0 * 1000), 1e-9);  // 355.56
  EXPECT_EQ(four.damaged, (std::vector<int>{2, 3}));
  EXPECT_EQ(four.damagedBefore, (std::vector<int>{2, 3}));
  EXPECT_EQ(four.start, (measurement::TimeRecord{1, 1, 1, 0, 0}));
  // The first measurement with them: 512 counts over 14400 s.
  EXPECT_EQ(viewer::reports::averageOverRange(*d.series, {1, 4}).value, 356);  // 512e7 / 14.4e6 = 355.56

  // Record 2 impossible, record 3 set back to 00:30: the interval of 3 means nothing,
  // and 4 is measured from it (00:30 → 01:30, 128 counts); the time and counts of 2
  // and 3 are lost, not given to 4.
  test::FileBuilder back(12, 1000);
  back.block(3, 4, {{1, 1, 0, 0, 0}, {1, 1, 1, 0, 0}, {1, 32, 2, 0, 0}, {1, 1, 0, 30, 0}, {1, 1, 1, 30, 0}});
  const test::Decoded b = test::decodeBytes(back.bytes, "/tmp/back.rad");
  const viewer::reports::RangeStats st = viewer::reports::rangeStatistics(*b.series, {2, 4});
  EXPECT_EQ(st.counts, 128);
  EXPECT_EQ(st.seconds, 3600);
  EXPECT_EQ(st.start, (measurement::TimeRecord{1, 1, 0, 30, 0}));
  EXPECT_EQ(st.damaged, (std::vector<int>{2, 3}));
  EXPECT_EQ(st.meanRounded, 356);  // 128e7 / 3.6e6 = 355.56
}

TEST(Verdict, AtAndAroundTheLevel) {
  // 100 ± 10 against levels on both edges of the interval and just beyond them: the
  // norm reads "does not exceed", so value + U on the level conforms.
  struct Case {
    double level;
    viewer::reports::Verdict want;
  };
  const Case cases[] = {
      {111, viewer::reports::Verdict::Conforms},         {110, viewer::reports::Verdict::Conforms},
      {109.999, viewer::reports::Verdict::Undetermined}, {100, viewer::reports::Verdict::Undetermined},
      {90.001, viewer::reports::Verdict::Undetermined},  {90, viewer::reports::Verdict::Undetermined},
      {89.999, viewer::reports::Verdict::Exceeds},       {50, viewer::reports::Verdict::Exceeds},
  };
  for (const Case& c : cases) EXPECT_EQ(viewer::reports::verdictFor(100, 10, c.level), c.want) << c.level;
  // A value equal to the level conforms even without uncertainty; just above it does not.
  EXPECT_EQ(viewer::reports::verdictFor(100, 0, 100), viewer::reports::Verdict::Conforms);
  EXPECT_EQ(viewer::reports::verdictFor(100.001, 0, 100), viewer::reports::Verdict::Exceeds);
}

TEST(Verdict, EachLevelOfARangeAndWhatWouldDecideIt) {
  using viewer::reports::LevelKind;
  using viewer::reports::Verdict;
  const test::Decoded three = test::threeMeasurements();
  // Measurement 1: ОА 160 ± 37.094, ЭРОА 80 ± 18.547 (U = 2·v·√(0.075² + 1/128)).
  // A longer measurement decides when (|L − v| / 2v)² exceeds 0.075² = 0.005625; it
  // then needs N > 1/((|L − v| / 2v)² − 0.005625): for a gap of 18.5 in 80 (or 37 in
  // 160), 0.115625² − 0.005625 = 0.0077441, N = 130, 130 × 32000 / 128 = 32500 s.
  struct Case {
    viewer::reports::ReferenceLevel level;
    Verdict want;
    int64_t counts;  // 0: no length decides
  };
  const Case cases[] = {
      {control(LevelKind::Eroa, 100), Verdict::Conforms, 0},  // 98.55 ≤ 100
      {control(LevelKind::Eroa, 200), Verdict::Conforms, 0},
      {control(LevelKind::Eroa, 98.5), Verdict::Undetermined, 130},
      {control(LevelKind::Eroa, 61.0), Verdict::Exceeds, 0},  // 61.45 > 61
      {control(LevelKind::Eroa, 61.5), Verdict::Undetermined, 130},
      {control(LevelKind::Activity, 160), Verdict::Undetermined, 0},  // on the value: nothing decides
      {control(LevelKind::Activity, 180), Verdict::Undetermined, 0},  // (20/320)² = 0.0039 < 0.005625
      {control(LevelKind::Activity, 122), Verdict::Exceeds, 0},
      {control(LevelKind::Activity, 123), Verdict::Undetermined, 130},
      {control(LevelKind::Activity, 197), Verdict::Undetermined, 130},
  };
  viewer::reports::StatsSettings settings;
  settings.levels.clear();
  for (const Case& c : cases) settings.levels.push_back(c.level);
  const viewer::reports::RangeStats st = viewer::reports::rangeStatistics(*three.series, {1, 1}, settings);
  ASSERT_EQ(st.verdicts.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const viewer::reports::LevelVerdict& v = st.verdicts[i];
    EXPECT_EQ(v.level, cases[i].level);
    EXPECT_EQ(v.verdict, cases[i].want);
    EXPECT_EQ(v.basis, viewer::reports::VerdictBasis::Period);
    EXPECT_NEAR(v.value, v.level.kind == LevelKind::Eroa ? 80 : 160, 1e-9);
    ASSERT_EQ(v.longer.has_value(), cases[i].counts > 0);
    if (v.longer) {
      EXPECT_EQ(v.longer->counts, cases[i].counts);
      EXPECT_NEAR(v.longer->seconds, 32500, 1e-6);
    }
  }
  // The counts proposed decide, one fewer does not: 80 + 2·80·√(0.005625 + 1/N) against 98.5.
  EXPECT_LE(80 + 160 * std::sqrt(0.005625 + 1.0 / 130), 98.5);
  EXPECT_GT(80 + 160 * std::sqrt(0.005625 + 1.0 / 129), 98.5);
}

TEST(Verdict, ANormNeedsTheAnnualMean) {
  using viewer::reports::Verdict;
  const test::Decoded three = test::threeMeasurements();
  viewer::reports::StatsSettings settings;  // the norms ЭРОА 100 and 200
  viewer::reports::RangeStats st = viewer::reports::rangeStatistics(*three.series, {1, 1}, settings);
  for (const viewer::reports::LevelVerdict& v : st.verdicts) {
    EXPECT_EQ(v.verdict, Verdict::NotAssessed);
    EXPECT_FALSE(v.longer);
  }
  // A period the caller shows to cover the year is its own annual mean: 80 ± 18.55.
  st.coversYear = true;
  viewer::reports::judgeLevels(st, settings.levels);
  EXPECT_EQ(st.verdicts[0].verdict, Verdict::Conforms);
  EXPECT_EQ(st.verdicts[0].basis, viewer::reports::VerdictBasis::Period);

  // With the lab's coefficients: 0.8 × 80 = 64, U = 2·64·√(0.005625 + 1/128 + 0.3²)
  // = 128 × 0.321617 = 41.167; 105.17 > 100 and 22.83 ≤ 100: undetermined, and the
  // variation alone (0.09 > (36/128)² = 0.0791) leaves no room for a longer measurement.
  settings.annual = viewer::reports::AnnualCoefficients{0.8, 0.3, "МУ лаборатории"};
  st = viewer::reports::rangeStatistics(*three.series, {1, 1}, settings);
  EXPECT_NEAR(st.annualEroa, 64, 1e-9);
  EXPECT_NEAR(st.annualEroaExpanded, 41.167, 1e-3);
  EXPECT_EQ(st.verdicts[0].basis, viewer::reports::VerdictBasis::Annual);
  EXPECT_EQ(st.verdicts[0].verdict, Verdict::Undetermined);
  EXPECT_FALSE(st.verdicts[0].longer);
  EXPECT_EQ(st.verdicts[1].verdict, Verdict::Conforms);
}

TEST(Uncertainty, KindOfTheInstrumentFigureAndTheFactors) {
  const test::Decoded three = test::threeMeasurements();
  viewer::reports::StatsSettings settings;
  // A limit of permissible error enters as δ/√3: 2·√(0.15²/3 + 1/128) = 0.247487.
  settings.instrumentKind = viewer::reports::InstrumentErrorKind::PermissibleLimit;
  const viewer::reports::RangeStats limit = viewer::reports::rangeStatistics(*three.series, {1, 1}, settings);
  EXPECT_NEAR(limit.instrumentStandard, 0.0866025, 1e-6);
  EXPECT_NEAR(limit.expanded, 160 * 0.247487, 1e-3);
  // U(F) = 0.1 at F = 0.5 is u(F) = 0.1 relative: ЭРОА U = 80·2·√(0.005625 + 1/128 + 0.01)
  // = 24.495, the ОА's stays 37.094.
  settings.instrumentKind = viewer::reports::InstrumentErrorKind::Expanded;
  settings.eroaFactorUncertainty = 0.1;
  const viewer::reports::RangeStats f = viewer::reports::rangeStatistics(*three.series, {1, 1}, settings);
  EXPECT_NEAR(f.factorStandard, 0.1, 1e-12);
  EXPECT_NEAR(f.eroaExpanded, 24.495, 1e-3);
  EXPECT_NEAR(f.expanded, 37.094, 1e-3);
  // The lab's F = 0.4 puts ЭРОА at 64 ± 14.84.
  settings.eroaFactor = 0.4;
  settings.eroaFactorUncertainty.reset();
  const viewer::reports::RangeStats four = viewer::reports::rangeStatistics(*three.series, {1, 1}, settings);
  EXPECT_NEAR(four.eroa, 64, 1e-9);
  EXPECT_NEAR(four.eroaExpanded, 14.838, 1e-3);
}

// One rule for printing: inputs as given, results by GUM 7.2.6, decimal commas.
TEST(StatsText, NumbersAsGivenAndResultsToTwoFigures) {
  struct Result {
    double value, u;
    const char* want;
  };
  // U = 99.6 is 1.0·10² to two figures, so its value goes to tens; 1.25 rounds to even.
  for (const Result& r : {
           Result{1556.74, 236.87, "1560 ± 240"},
           Result{778.37, 118.43, "780 ± 120"},
           Result{971.70, 154.68, "970 ± 150"},
           Result{1943.41, 309.37, "1940 ± 310"},
           Result{101.19, 15.40, "101 ± 15"},
           Result{1234.5, 99.6, "1230 ± 100"},
           Result{0.5123, 0.0456, "0,512 ± 0,046"},
           Result{12.345, 1.25, "12,3 ± 1,2"},
       })
    EXPECT_EQ(viewer::reports::resultText(r.value, r.u), r.want) << r.value;
  EXPECT_EQ(viewer::reports::inputText(0.065), "0,065");
  EXPECT_EQ(viewer::reports::inputText(0.0557), "0,0557");
  EXPECT_EQ(viewer::reports::inputText(100), "100");
  EXPECT_EQ(viewer::reports::hoursText(57.2 * 3600), "58");
  EXPECT_EQ(viewer::reports::hoursText(0.531 * 3600), "0,54");
  EXPECT_EQ(viewer::reports::hoursText(1234 * 3600.0), "1300");
}

// The figures of each verdict as printed show what decided it, and every input is there.
TEST(StatsText, VerdictLinesCarryTheRuleAndTheMargins) {
  const test::Decoded three = test::threeMeasurements();
  viewer::reports::StatsSettings settings;
  settings.levels = {control(viewer::reports::LevelKind::Eroa, 98.5),
                     control(viewer::reports::LevelKind::Eroa, 61),
                     control(viewer::reports::LevelKind::Activity, 197.1),
                     {viewer::reports::LevelKind::Eroa, 100, viewer::reports::LevelPurpose::Norm}};
  settings.instrumentSource = "свидетельство № 1";
  const viewer::reports::RangeStats st = viewer::reports::rangeStatistics(*three.series, {1, 1}, settings);
  const std::vector<viewer::reports::StatsLine> lines = viewer::reports::verdictLines(st);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].value, viewer::reports::kDecisionRuleText);
  EXPECT_EQ(lines[1].name, "Контрольный уровень ЭРОА 98,5 Бк/м³");
  // 61.45 ≤ 98.5 < 98.547: U at two figures (19) shows it.
  EXPECT_EQ(lines[1].value,
            "не определено: ЭРОА за период измерений 80 − 19 = 61 ≤ 98,5 < 80 + 19 = 99; более длительное измерение "
            "может решить: при той же средней нужно не менее 130 отсчётов (сейчас 128), около 9,1 ч измерения при "
            "нынешней скорости счёта");
  // 80 − 18.547 = 61.45 > 61, but 80 − 19 = 61 is not: one more decimal.
  EXPECT_EQ(lines[2].value, "не соответствует: ЭРОА за период измерений 80,0 − 18,5 = 61,5 > 61");
  // 160 + 37.094 = 197.094 ≤ 197.1, and 160 + 37 = 197 shows it.
  EXPECT_EQ(lines[3].value, "соответствует: ОА за период измерений 160 + 37 = 197 ≤ 197,1");
  EXPECT_EQ(lines[4].name, "Норматив ЭРОА 100 Бк/м³ (среднегодовая ЭРОА)");
  EXPECT_EQ(lines[4].value.rfind("заключение не выносится: ", 0), 0u) << lines[4].value;
  EXPECT_NE(lines[4].value.find("80 ± 19 Бк/м³"), std::string::npos) << lines[4].value;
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
           Case{"норматив:eroa:100;КУ:ОА:300; control:oa:5; norm:ЭРОА:7",
                Levels{{viewer::reports::LevelKind::Eroa, 100},
                       control(viewer::reports::LevelKind::Activity, 300),
                       control(viewer::reports::LevelKind::Activity, 5),
                       {viewer::reports::LevelKind::Eroa, 7}}},
           Case{"уровень:ЭРОА:100", std::nullopt},
           Case{"КУ:100", std::nullopt},
           Case{"КУ:КУ:ЭРОА:100", std::nullopt},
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
  EXPECT_EQ(viewer::reports::referenceLevelsText(viewer::reports::defaultReferenceLevels()),
            "норматив:ЭРОА:100; норматив:ЭРОА:200");
  EXPECT_EQ(viewer::reports::decimalText(viewer::reports::percentOf(viewer::reports::kDefaultInstrumentUncertainty)),
            "15");

  EXPECT_TRUE(viewer::reports::validEroaFactor(1));
  EXPECT_TRUE(viewer::reports::validEroaFactor(0.001));
  EXPECT_FALSE(viewer::reports::validEroaFactor(0));
  EXPECT_FALSE(viewer::reports::validEroaFactor(1.0001));
  EXPECT_FALSE(viewer::reports::validEroaFactor(std::nan("")));
  EXPECT_FALSE(viewer::reports::validInstrumentPercent(0));  // no instrument is exact
  EXPECT_TRUE(viewer::reports::validInstrumentPercent(0.001));
  EXPECT_TRUE(viewer::reports::validInstrumentPercent(100));
  EXPECT_FALSE(viewer::reports::validInstrumentPercent(-0.1));
  EXPECT_FALSE(viewer::reports::validInstrumentPercent(100.1));
  EXPECT_FALSE(viewer::reports::validInstrumentPercent(std::nan("")));
}

}  // namespace
}  // namespace rad
