// Each state rule on an archive of several instruments, one scenario each, on SQLite
// and PostgreSQL: the figures it gives, its state and the order of the rows.
#include "stations/core/station_status.h"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>

#include "archive/tests/scratch_archive.h"
#include "measurement/calendar.h"
#include "programs/radgen/sample_set.h"

namespace rad::stations {
namespace {

using archive::Archive;
using archive::Dialect;
using archive::DownloadAttempt;
using archive::test::ScratchArchive;
using Result = DownloadAttempt::Result;
using viewer::reports::Verdict;

// Fills one archive with an instrument per scenario, calls stationStatus() on it and compares each
// row's state and reasons, then the figures behind them. Measurements go in as .rad files through
// fileOf() and add(), download runs through attempts(), all placed back from a single kNow so that
// ages come out exact. The arrival times are set after the building and before the query, because
// the rule for new conflicts depends on them. The whole test runs once for each database.
constexpr int64_t kHour = 3600, kDay = 86400;
// Instrument stamps count from 2000 and the archive's times from 1970. Series are therefore built
// from kNowThere, while files and attempts take kNow; mixing them up shifts the data by thirty
// years.
constexpr int64_t kUnixAt2000 = 946684800;
// Every expected mean rests on this value: 250 · 6400 is 1.6·10⁶, and 1.28·10⁹ divided by that is
// 800.
constexpr uint16_t kSensitivity = 250;
// Intervals that give these activities exactly (1.28·10⁹ / (S·T)).
constexpr int64_t k800 = 6400, k1000 = 5120, k1600 = 3200;

// "now" is the real time: PostgreSQL stamps what comes in with its own clock.
const int64_t kNow = static_cast<int64_t>(std::time(nullptr));
const int64_t kNowThere = kNow - kUnixAt2000;  // the instruments' clocks, zone UTC, no offset

// Seconds on the instrument's own clock; `interval` is the spacing of the stamps and, through the
// sensitivity, sets the activity.
struct Series {
  int64_t from, to, interval;
};

std::string fileOf(uint16_t instrument, const std::vector<Series>& parts, uint16_t sensitivity = kSensitivity) {
  measurement::RadWriter w(instrument, sensitivity);
  uint16_t number = 1;
  for (const Series& s : parts) {
    std::vector<int64_t> stamps;  // back from `to`, which the last measurement ends at
    // Counting back keeps the end exact and leaves any remainder at the start: from 0 to 10000 by
    // 3200 gives 400, 3600, 6800, 10000. Inserting at the front keeps the stamps ascending.
    for (int64_t t = s.to; t >= s.from; t -= s.interval) stamps.insert(stamps.begin(), t);
    programs::radgen::writeSeries(w, number++, stamps);
  }
  return {w.bytes().begin(), w.bytes().end()};
}

// Marks the file as downloaded, unlike the scenario with manual files, which leaves the provenance
// at its default.
void add(Archive& a, const std::string& bytes, int64_t addedAt) {
  archive::Provenance p;
  p.origin = archive::Provenance::Origin::Download;
  a.addFile(bytes, "f" + std::to_string(addedAt) + ".rad", p, addedAt);
}

// Daily attempts back from `last`, each with its result and offset (oldest first).
void attempts(Archive& a, uint16_t n, int64_t last, const std::vector<std::pair<Result, std::optional<int64_t>>>& rs,
              int64_t every = kDay) {
  // The first attempt lies size - 1 steps before `last`, so the last one falls exactly on it:
  // three daily attempts start two days earlier.
  int64_t at = last - every * static_cast<int64_t>(rs.size() - 1);
  for (const auto& [r, offset] : rs) {
    DownloadAttempt d;
    d.attemptedAt = at;
    d.instrument = n;
    d.result = r;
    // Only a Failed attempt gets a nonzero status; the 3 is looked for again in the row of
    // instrument 15.
    d.exitStatus = r == Result::Failed ? 3 : 0;
    d.clockOffsetS = offset;
    d.port = "/dev/ttyUSB0";
    a.recordAttempt(d);
    at += every;
  }
}

// Attempts that bring new data with the clock exact, so that they give no cause for the failed,
// idle or drift reasons.
std::vector<std::pair<Result, std::optional<int64_t>>> good(int n) {
  return std::vector<std::pair<Result, std::optional<int64_t>>>(n, {Result::NewData, 0});
}

// Each scenario needs an instrument number of its own, since all are built into the same archive.
// `reasons` is compared whole and in order, so an extra reason fails too.
struct Scenario {
  const char* name;
  uint16_t instrument;
  std::function<void(Archive&, uint16_t)> build;
  State state;
  std::vector<Reason> reasons;
};

// Measured for 30 days up to an hour ago at `interval`, downloaded daily.
void steady(Archive& a, uint16_t n, int64_t interval) {
  // 31 days of data, one more than the month's window, so that the window has no uncovered start.
  add(a, fileOf(n, {{kNowThere - 31 * kDay, kNowThere - kHour, interval}}), kNow - 2 * kHour);
  attempts(a, n, kNow - kHour, good(5));
}

const std::vector<Scenario>& scenarios() {
  static const std::vector<Scenario> all = {
      {"healthy", 11, [](Archive& a, uint16_t n) { steady(a, n, k800); }, State::Normal, {}},
      {"mean above the level",
       12,
       [](Archive& a, uint16_t n) { steady(a, n, k1600); },
       State::Alarm,
       {Reason::LevelExceeded}},
      {"level inside mean ± U",
       13,
       [](Archive& a, uint16_t n) { steady(a, n, k1000); },
       State::Attention,
       {Reason::LevelUndetermined}},
      {"silent",
       14,
       [](Archive& a, uint16_t n) {
         add(a, fileOf(n, {{kNowThere - 10 * kDay, kNowThere - 30 * kHour, k800}}), kNow - 30 * kHour);
         attempts(a, n, kNow - 27 * kHour, good(3));
       },
       State::Alarm,
       {Reason::Silent}},
      {"failed run",
       15,
       [](Archive& a, uint16_t n) {
         // Hourly attempts: after one success come Failed, Incomplete and Failed. The row must
         // count three in a row, so an incomplete download does not break the run.
         add(a, fileOf(n, {{kNowThere - 10 * kDay, kNowThere - 4 * kHour, k800}}), kNow - 4 * kHour);
         attempts(a, n, kNow - kHour,
                  {{Result::NewData, 0},
                   {Result::Failed, std::nullopt},
                   {Result::Incomplete, 0},
                   {Result::Failed, std::nullopt}},
                  kHour);
       },
       State::Alarm,
       {Reason::FailedRun}},
      {"idle: downloads bring nothing new",
       16,
       [](Archive& a, uint16_t n) {
         // The time since the last measurement also makes a span of three days among the gaps, yet
         // Idle is the only reason expected.
         add(a, fileOf(n, {{kNowThere - 10 * kDay, kNowThere - 3 * kDay, k800}}), kNow - 3 * kDay);
         attempts(a, n, kNow - kHour,
                  {{Result::NewData, 0}, {Result::NothingNew, 0}, {Result::NothingNew, 0}, {Result::NothingNew, 0}});
       },
       State::Attention,
       {Reason::Idle}},
      // Set at the third download (40 s back to 0), then 3 s a day faster.
      {"clock drifts",
       17,
       [](Archive& a, uint16_t n) {
         add(a, fileOf(n, {{kNowThere - 10 * kDay, kNowThere - kHour, k800}}), kNow - kHour);
         attempts(a, n, kNow - kHour,
                  {{Result::NewData, 35},
                   {Result::NewData, 40},
                   {Result::NewData, 0},
                   {Result::NewData, 3},
                   {Result::NewData, 6},
                   {Result::NewData, 9}});
       },
       State::Attention,
       {Reason::ClockDrift}},
      {"gap of 10 hours",
       18,
       [](Archive& a, uint16_t n) {
         add(a,
             fileOf(n, {{kNowThere - 10 * kDay, kNowThere - 5 * kDay, k800},
                        {kNowThere - 5 * kDay + 10 * kHour, kNowThere - kHour, k800}}),
             kNow - kHour);
         attempts(a, n, kNow - kHour, good(2));
       },
       State::Attention,
       {Reason::Gap}},
      {"a conflict that came in an hour ago",
       19,
       [](Archive& a, uint16_t n) {
         steady(a, n, k800);
         // Covers a day that steady() has already filled, but with sensitivity 300 in place of
         // 250, so the same time is recorded differently twice.
         add(a, fileOf(n, {{kNowThere - 3 * kDay, kNowThere - 2 * kDay, k800}}, 300), kNow - kHour);
       },
       State::Attention,
       {Reason::NewConflicts}},
      {"a conflict of three days ago",
       20,
       [](Archive& a, uint16_t n) {
         steady(a, n, k800);
         add(a, fileOf(n, {{kNowThere - 4 * kDay, kNowThere - 3 * kDay, k800}}, 300), kNow - 3 * kDay);
       },
       State::Normal,
       {}},
      {"one failed attempt and nothing else",
       21,
       [](Archive& a, uint16_t n) {
         // With no file at all the state is NoData, and the failed attempt adds no reason.
         attempts(a, n, kNow - kHour, {{Result::Failed, std::nullopt}});
       },
       State::NoData,
       {}},
      {"manual files only, a week old",
       22,
       [](Archive& a, uint16_t n) {
         // No attempt is recorded here, so it is the age of the measurements that gives the
         // reason, not Silent.
         archive::Provenance p;
         a.addFile(fileOf(n, {{kNowThere - 20 * kDay, kNowThere - 7 * kDay, k800}}), "m.rad", p, kNow - 7 * kDay);
       },
       State::Attention,
       {Reason::MeasurementsOld}},
  };
  return all;
}

// A zone offset of 0 matches the way kNowThere is computed. The single level of 1000 lies above
// 800, below 1600 and right at 1000, which gives the three activities their three verdicts.
StatusInput inputAt(int64_t now) {
  StatusInput in;
  in.now = now;
  in.zoneOffsetS = 0;
  in.stats.levels = {{viewer::reports::LevelKind::Activity, 1000, viewer::reports::LevelPurpose::Norm}};
  return in;
}

class StationStatusTest : public ::testing::TestWithParam<Dialect> {};

TEST_P(StationStatusTest, EachScenarioGivesItsStateWorstFirst) {
  ScratchArchive scratch(GetParam());
  auto archive = scratch.open();
  for (const Scenario& s : scenarios()) s.build(*archive, s.instrument);
  // A file came in when it was added (PostgreSQL stamps its own now on every one).
  archive->db().exec("UPDATE archive_file SET received_at = added_at");

  // Asked only after the arrival times are set back; otherwise on PostgreSQL the conflict of three
  // days ago would look as fresh as the one of an hour ago.
  const std::vector<InstrumentStatus> rows = stationStatus(*archive, inputAt(kNow));
  ASSERT_EQ(rows.size(), scenarios().size());
  for (std::size_t i = 1; i < rows.size(); ++i) {
    // Relies on the enumerators of State growing with severity; rows of equal state go by
    // ascending instrument number.
    EXPECT_GE(rows[i - 1].state, rows[i].state);
    if (rows[i - 1].state == rows[i].state) {
      EXPECT_LT(rows[i - 1].instrument, rows[i].instrument);
    }
  }
  for (const Scenario& s : scenarios()) {
    SCOPED_TRACE(s.name);
    const auto it = std::find_if(rows.begin(), rows.end(), [&](auto& r) { return r.instrument == s.instrument; });
    ASSERT_NE(it, rows.end());
    EXPECT_EQ(it->state, s.state);
    EXPECT_EQ(it->reasons, s.reasons);
  }
  EXPECT_EQ(worstState(rows), State::Alarm);

  // Dereferences without a check: the loop above has already ended the test if a scenario's row
  // was absent.
  const auto row = [&](uint16_t n) {
    return *std::find_if(rows.begin(), rows.end(), [&](auto& r) { return r.instrument == n; });
  };
  // The protocol's mean and its verdict, over both windows.
  const InstrumentStatus healthy = row(11);
  EXPECT_NEAR(healthy.month.mean, 800, 1e-6);
  EXPECT_NEAR(healthy.day.mean, 800, 1e-6);
  EXPECT_GT(healthy.month.expanded, 0.15 * 800);
  EXPECT_GT(healthy.day.expanded, healthy.month.expanded);  // fewer counts
  ASSERT_EQ(healthy.month.verdicts.size(), 1u);
  EXPECT_EQ(healthy.month.verdicts[0].verdict, Verdict::Conforms);
  EXPECT_EQ(row(12).day.verdicts[0].verdict, Verdict::Exceeds);
  EXPECT_EQ(row(13).month.verdicts[0].verdict, Verdict::Undetermined);
  EXPECT_EQ(healthy.station.has_value(), GetParam() == Dialect::Postgres);  // the role that recorded it
  EXPECT_EQ(healthy.lastEndAgeS, kHour);
  ASSERT_TRUE(healthy.lastAttempt);
  EXPECT_EQ(healthy.lastAttempt->result, Result::NewData);
  EXPECT_EQ(healthy.lastAttemptAgeS, kHour);

  const InstrumentStatus failed = row(15);
  // Two Failed and the Incomplete between them.
  EXPECT_EQ(failed.failedInARow, 3);
  EXPECT_EQ(failed.lastAttempt->exitStatus, 3);
  EXPECT_EQ(row(14).failedInARow, 0);

  // Fitted since the jump back to 0, not over the 35 and 40 before it.
  const InstrumentStatus clock = row(17);
  ASSERT_TRUE(clock.clock.driftSPerDay);
  // Offsets 0, 3, 6 and 9 at daily attempts lie on one line of 3 s a day, hence four fitted
  // points.
  EXPECT_NEAR(*clock.clock.driftSPerDay, 3, 1e-9);
  EXPECT_EQ(clock.clock.fitted, 4);
  EXPECT_EQ(clock.clock.offsetS, 9);
  // The clock was set somewhere between the attempt that read 40, four days before the last, and
  // the one that read 0, three days before it.
  EXPECT_EQ(clock.clock.setAfter, kNow - kHour - 4 * kDay);
  EXPECT_EQ(clock.clock.setBy, kNow - kHour - 3 * kDay);
  EXPECT_FALSE(healthy.clock.setBy);
  // Its last measurement's age is read on its own clock, 9 s ahead.
  EXPECT_EQ(clock.lastEndAgeS, kHour + 9);

  // The gap between the series, and the time since the last measurement up to now.
  const InstrumentStatus gap = row(18);
  // Only the gap between the series: the hour since the last measurement does not become a span.
  ASSERT_EQ(gap.gaps.spans.size(), 1u);
  // The second series is counted back from its end, so its first stamp can fall up to one interval
  // after the start asked for; the tolerance is that interval.
  EXPECT_NEAR(static_cast<double>(gap.gaps.spans[0].to - gap.gaps.spans[0].from), 10.0 * kHour, k800);
  const InstrumentStatus idle = row(16);
  EXPECT_EQ(idle.gaps.sinceLastS, 3 * kDay);
  ASSERT_FALSE(idle.gaps.spans.empty());
  // Time with no measurement yet to close it is a span as well, ending now.
  EXPECT_EQ(idle.gaps.spans.back().to, kNowThere);
  EXPECT_EQ(idle.gaps.longestS, 3 * kDay);

  // Both second files cover one day in the same way, so the number of conflicts is equal; only the
  // time of arrival makes those of instrument 19 new.
  EXPECT_EQ(row(19).conflicts, row(20).conflicts);
  EXPECT_GT(row(20).conflicts, 0);
  EXPECT_EQ(row(20).newConflicts, 0);

  // One instrument alone; one the archive does not know gives no row.
  StatusInput one = inputAt(kNow);
  one.instrument = 15;
  const auto alone = stationStatus(*archive, one);
  ASSERT_EQ(alone.size(), 1u);
  EXPECT_EQ(alone[0].failedInARow, 3);
  one.instrument = 999;
  EXPECT_TRUE(stationStatus(*archive, one).empty());
}

INSTANTIATE_TEST_SUITE_P(Backends, StationStatusTest, ::testing::Values(Dialect::Sqlite, Dialect::Postgres),
                         archive::test::backendName);

}  // namespace
}  // namespace rad::stations
