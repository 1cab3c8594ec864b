// A period of one instrument's record read for the viewer: series, first source file
// and conflict marks carried over, the period's bounds as a person picks them.
#include <gtest/gtest.h>

#include "archive/core/archive.h"
#include "archive/tests/damaged_archives.h"
#include "archive/tests/history_files.h"
#include "archive/tests/scratch_archive.h"
#include "measurement/time_code.h"
#include "tests/support/as_user.h"
#include "tests/support/temp_dir.h"
#include "viewer/archive/core/history_load.h"
#include "viewer/archive/core/history_opening.h"

namespace rad::archive::test {
namespace {

using viewer::archive::CodeSpan;
using viewer::archive::Period;
using viewer::archive::PeriodChoice;

constexpr uint16_t kInstrument = kHistoryInstrument;

class HistoryLoadTest : public ::testing::TestWithParam<Dialect> {};

TEST_P(HistoryLoadTest, TwoSeriesWithAGapAndAConflict) {
  ScratchArchive scratch(GetParam());
  auto archive = scratch.open();
  addTwoSeriesWithAGap(*archive);

  const auto ms = viewer::archive::loadHistory(*archive, kInstrument, {});
  ASSERT_EQ(ms.size(), 10u + 12u + 1u);
  EXPECT_EQ(ms.front().startYear, 2004);
  EXPECT_EQ(ms.front().start, (measurement::TimeRecord{3, 1, 8, 0, 0}));
  EXPECT_EQ(ms.front().end, (measurement::TimeRecord{3, 1, 9, 0, 0}));
  EXPECT_EQ(ms.front().series, 7);
  EXPECT_EQ(ms.front().seriesIndex, 1);
  EXPECT_EQ(ms.front().sensitivity, 250);
  EXPECT_EQ(ms.front().activity, 1'280'000'000 / (250 * 3600));
  EXPECT_EQ(ms[9].source, "first.rad");
  EXPECT_EQ(ms[9].end, (measurement::TimeRecord{3, 1, 18, 0, 0}));
  // The gap: series 7 ends at 18:00 on the 1st, series 8 starts at 08:00 on the 2nd.
  EXPECT_EQ(ms[10].start, (measurement::TimeRecord{3, 2, 8, 0, 0}));
  EXPECT_EQ(ms[10].series, 8);
  EXPECT_EQ(ms[10].source, "second.rad");
  std::vector<std::string> sources;
  int conflicts = 0;
  for (const auto& m : ms) {
    if (sources.empty() || sources.back() != m.source) sources.push_back(m.source);
    conflicts += m.conflict;
  }
  // Measurements 10 and 11 of series 8 (17:00–19:00) and the one of odd.rad (17:30–18:30) between them.
  EXPECT_EQ(conflicts, 3);
  EXPECT_TRUE(ms[19].conflict && ms[20].conflict && ms[21].conflict);
  EXPECT_FALSE(ms[18].conflict || ms[22].conflict);
  // By start: the odd measurement sits between the two it disagrees with.
  EXPECT_EQ(sources, (std::vector<std::string>{"first.rad", "second.rad", "odd.rad", "second-again.rad"}));

  // A period by its codes: start inclusive, end exclusive.
  const auto some = viewer::archive::loadHistory(*archive, kInstrument, CodeSpan{20040301120000, 20040302090000});
  ASSERT_EQ(some.size(), 7u);
  EXPECT_EQ(some.front().start.hour, 12);
  EXPECT_EQ(some.back().start, (measurement::TimeRecord{3, 2, 8, 0, 0}));
  EXPECT_TRUE(viewer::archive::loadHistory(*archive, kInstrument, CodeSpan{20050101000000, std::nullopt}).empty());
  EXPECT_TRUE(viewer::archive::loadHistory(*archive, 9999, {}).empty());

  const std::optional<InstrumentSummary> span = archive->instrumentSpan(kInstrument);
  ASSERT_TRUE(span);
  EXPECT_EQ(span->measurements, 23);
  EXPECT_EQ(span->firstCode, 20040301080000);
  EXPECT_EQ(span->lastCode, 20040302200000);
  EXPECT_FALSE(archive->instrumentSpan(9999));
}

INSTANTIATE_TEST_SUITE_P(Backends, HistoryLoadTest, ::testing::Values(Dialect::Sqlite, Dialect::Postgres), backendName);

// The one table of archives that are not the programs' own or are damaged
// (archive/tests/damaged_archives.h), opened as radplot opens them (the dialog's list
// of instruments, then the period): refused with the reason the window's box shows,
// the file as it was; a read-only one is read (as an ordinary user: root reads and
// writes anything).
TEST(HistoryOpening, AnArchiveNotItsOwnOrDamagedIsRefusedUntouched) {
  rad::test::TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  namespace fs = std::filesystem;
  fs::permissions(dir.path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
  const std::vector<DamagedArchive>& table = damagedArchives();
  for (std::size_t i = 0; i < table.size(); ++i) {
    const DamagedArchive& c = table[i];
    SCOPED_TRACE(c.what);
    const std::string archive = makeDamagedArchive(dir.path / ("case" + std::to_string(i)), c);
    const std::string before = fileBytes(archive);
    auto opened = [&] {
      const viewer::archive::InstrumentList list = viewer::archive::listInstruments(archive);
      const viewer::archive::HistoryView view =
          viewer::archive::loadHistoryView({archive, kInstrument, {Period::All, std::nullopt, std::nullopt}});
      if (c.readOnly)
        return list.error.empty() && list.instruments.size() == 8 && view.error.empty() && view.series.measCount == 23;
      EXPECT_NE(list.error.find(c.words), std::string::npos) << list.error;
      EXPECT_NE(view.error.find(c.words), std::string::npos) << view.error;
      return list.instruments.empty() && view.series.measCount == 0;
    };
    EXPECT_TRUE(c.readOnly ? rad::test::asOrdinaryUser(opened) : opened());
    EXPECT_EQ(fileBytes(archive), before);
    mendFolder(archive);
  }
}

TEST(PeriodSpan, PresetsCountBackFromTheLastMeasurement) {
  struct Case {
    Period period;
    int64_t last;
    std::optional<int64_t> from;
  } cases[] = {
      {Period::LastWeek, 20040315103000, 20040308103000},
      {Period::LastWeek, 20040303000000, 20040225000000},  // over the leap day
      {Period::LastMonth, 20050110000000, 20041211000000},
      {Period::LastYear, 20050110000000, 20040110000000},
      {Period::LastYear, 20040229120000, 20030229120000},  // no such day, but it orders between 28.02 and 1.03
      {Period::All, 20050110000000, std::nullopt},
      {Period::LastWeek, 20041399000000, std::nullopt},  // a damaged last stamp: everything
  };
  for (const Case& c : cases) {
    const CodeSpan s = viewer::archive::periodSpan({c.period, std::nullopt, std::nullopt}, c.last);
    EXPECT_EQ(s.from, c.from) << c.last;
    EXPECT_FALSE(s.to) << c.last;
  }
  const CodeSpan between =
      viewer::archive::periodSpan({Period::Between, 20040101000000, 20040201000000}, 20050110000000);
  EXPECT_EQ(between.from, 20040101000000);
  EXPECT_EQ(between.to, 20040201000000);
}

TEST(HistoryTitle, NamesInstrumentPeriodAndDates) {
  std::vector<measurement::HistoryMeasurement> ms(2);
  splitCode(20040308103000, ms[0].startYear, ms[0].start);
  splitCode(20040315093000, ms[1].endYear, ms[1].end);
  EXPECT_EQ(viewer::archive::historyTitle(404, {Period::LastWeek, {}, {}}, {20040308093000, {}},
                                          measurement::historySeries(ms, {})),
            "Прибор 404, последние 7 дней: с 08.03.2004 по 15.03.2004");
  // Nothing found: the period's own bounds.
  EXPECT_EQ(viewer::archive::historyTitle(404, {Period::Between, 20040101000000, 20040201000000},
                                          {20040101000000, 20040201000000}, {}),
            "Прибор 404, период: с 01.01.2004 по 01.02.2004");
  EXPECT_EQ(viewer::archive::historyTitle(404, {Period::Between, 20040101000000, {}}, {20040101000000, {}}, {}),
            "Прибор 404, период: с 01.01.2004");
  EXPECT_EQ(viewer::archive::historyTitle(7, {Period::All, {}, {}}, {}, {}), "Прибор 7, всё");
}

}  // namespace
}  // namespace rad::archive::test
