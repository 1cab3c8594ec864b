/*
 * Builds one judged status row per instrument from the archive's tables. stationStatus settles the
 * list of instruments, reads newest values, attempts, conflicts and measurements in grouped
 * queries, then assembles the rows in memory and hands each to judge, which turns figures into
 * reasons and reasons into a state. The clock offsets are worked out before the measurements are
 * read, because each instrument's windows end at its own clock's now. Two time scales run side by
 * side: attempts are in Unix seconds, measurements in the instrument's seconds since 2000. The
 * schema version decides which tables and columns are asked.
 */
#include "stations/core/station_status.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <map>
#include <set>

#include "archive/core/guarded.h"
#include "measurement/history.h"
#include "measurement/time_code.h"

namespace rad::stations {

namespace {

using archive::Database;
using archive::DownloadAttempt;
using archive::Statement;
using Result = DownloadAttempt::Result;

// 10957 days from 1970 to 2000, times 86400.
constexpr int64_t kUnixAt2000 = 946684800;

// Instrument numbers are written into the statements' text: a list of them binds no
// hundred parameters, and the same list gives the same prepared statement.
std::string numberList(const std::vector<uint16_t>& instruments) {
  // {3, 17} becomes "3, 17". The text goes into SQL unquoted, which works because a uint16_t
  // prints as digits alone; stationStatus returns before it would ask for an empty list.
  std::string out;
  for (uint16_t n : instruments) out += (out.empty() ? "" : ", ") + std::to_string(n);
  return out;
}

// An instrument is known by a measurement, an archived file or a download attempt, so one whose
// downloads have all failed still gets a row. The version checks keep the query from naming tables
// an older schema is not expected to have.
std::vector<uint16_t> knownInstruments(Database& db, int version) {
  std::string sql =
      version >= 3 ? "SELECT instrument FROM measurement_longest" : "SELECT DISTINCT instrument FROM measurement";
  sql += " UNION SELECT instrument FROM archive_file WHERE instrument IS NOT NULL";
  if (version >= 2) sql += " UNION SELECT instrument FROM download_attempt WHERE instrument IS NOT NULL";
  // The set leaves the numbers unique and ascending whatever order the query returns.
  std::set<uint16_t> out;
  Statement& s = db.prepare(sql);
  while (s.step()) out.insert(static_cast<uint16_t>(s.integer(0)));
  return {out.begin(), out.end()};
}

// A field stays empty when the instrument has no such row, and the three attempt fields also when
// the schema is below 2.
struct Latest {
  std::optional<int64_t> lastEndS, lastAttemptId, lastAttemptAt, lastNewDataAt;
};

// Each instrument's newest measurement end and attempts, from the indexes alone: one
// statement of one short look-up per instrument.
std::map<uint16_t, Latest> latest(Database& db, int version, const std::vector<uint16_t>& instruments) {
  // Needs at least one instrument, or the statement would be empty. {3, 7} gives two SELECTs of
  // five columns joined by one UNION ALL.
  std::string sql;
  for (uint16_t n : instruments) {
    const std::string i = std::to_string(n);
    if (!sql.empty()) sql += " UNION ALL ";
    sql += "SELECT " + i + ", (SELECT max(end_s) FROM measurement WHERE instrument = " + i + ")";
    // Of two attempts in the same second the higher id is the newest, the same order stationStatus
    // reads its attempts in, so the two can be compared by id. Below schema 2 three NULLs stand
    // in, and the reading loop finds five columns either way.
    if (version >= 2)
      sql += ", (SELECT id FROM download_attempt WHERE instrument = " + i +
             " ORDER BY attempted_at DESC, id DESC LIMIT 1), (SELECT max(attempted_at) FROM download_attempt"
             " WHERE instrument = " +
             i + "), (SELECT attempted_at FROM download_attempt WHERE instrument = " + i +
             " AND result = 'new_data' ORDER BY attempted_at DESC LIMIT 1)";
    else
      sql += ", NULL, NULL, NULL";
  }
  std::map<uint16_t, Latest> out;
  Statement& s = db.prepare(sql);
  while (s.step())
    out[static_cast<uint16_t>(s.integer(0))] = {s.optInteger(1), s.optInteger(2), s.optInteger(3), s.optInteger(4)};
  return out;
}

struct AttemptRow {
  int64_t id = 0;
  AttemptFigures figures;
  std::optional<int64_t> offsetS;
  std::optional<std::string> station;
};

// Appends in the statement's own order, so a caller that relies on front() or back() must sort by
// time in its SQL. The column positions read here are those of kAttemptColumns; change both
// together.
void readAttempts(Statement& s, std::map<uint16_t, std::vector<AttemptRow>>& out) {
  while (s.step()) {
    AttemptRow a;
    a.id = s.integer(1);
    a.figures = {s.integer(2), archive::resultOf(s.text(3)), static_cast<int>(s.integer(4)), s.text(7)};
    a.offsetS = s.optInteger(5);
    if (!s.isNull(6)) a.station = s.text(6);
    out[static_cast<uint16_t>(s.integer(0))].push_back(std::move(a));
  }
}

constexpr const char* kAttemptColumns =
    "SELECT instrument, id, attempted_at, result, exit_status, clock_offset_s, station, port FROM download_attempt";

struct Conflicts {
  int64_t all = 0, recent = 0;
};

// The conflict's instrument is that of the measurement in new_id. `since` is in Unix seconds and
// is compared with the time the file was received, or added where no receipt is recorded. An
// instrument without conflicts has no entry in the result.
std::map<uint16_t, Conflicts> conflicts(Database& db, int version, int64_t since) {
  std::map<uint16_t, Conflicts> out;
  Statement& s = db.prepare(std::string("SELECT m.instrument, count(*), sum(CASE WHEN ") +
                            (version >= 2 ? "coalesce(f.received_at, f.added_at)" : "f.added_at") +
                            " >= ? THEN 1 ELSE 0 END) FROM measurement_conflict c JOIN measurement m ON m.id = c.new_id"
                            " JOIN archive_file f ON f.id = c.file_id GROUP BY m.instrument");
  s.bind(1, since);
  while (s.step()) out[static_cast<uint16_t>(s.integer(0))] = {s.integer(1), s.integer(2)};
  return out;
}

// The stations of the newest file of each instrument that names one.
std::map<uint16_t, std::string> fileStations(Database& db) {
  std::map<uint16_t, std::string> out;
  Statement& s = db.prepare(
      "SELECT instrument, station FROM archive_file WHERE id IN (SELECT max(id) FROM archive_file"
      " WHERE instrument IS NOT NULL AND station IS NOT NULL GROUP BY instrument)");
  while (s.step()) out[static_cast<uint16_t>(s.integer(0))] = s.text(1);
  return out;
}

// The clock's offsets by time: the last setting, and the drift fitted since.
ClockFigures clockFigures(const std::vector<AttemptRow>& attempts) {
  // Expects the attempts oldest first: the last point is taken as the current offset, and
  // neighbours are compared to find a setting. Attempts that recorded no offset are passed over.
  ClockFigures c;
  std::vector<std::pair<int64_t, int64_t>> points;
  for (const AttemptRow& a : attempts)
    if (a.offsetS) points.emplace_back(a.figures.at, *a.offsetS);
  if (points.empty()) return c;
  c.offsetAt = points.back().first;
  c.offsetS = points.back().second;
  std::size_t from = 0;
  // Goes back from the newest pair, so the latest setting wins. For offsets 40, 41, 1, 2 the pair
  // (1, 2) is no jump, but in (41, 1) the 1 is within 2 of zero and 41 is at least 1 + 3, so the
  // fit starts at the 1.
  for (std::size_t k = points.size() - 1; k > 0; --k) {
    const int64_t now = std::llabs(points[k].second), before = std::llabs(points[k - 1].second);
    if (now <= kClockSetNearS && before >= now + kClockSetJumpS) {
      from = k;
      c.setAfter = points[k - 1].first;
      c.setBy = points[k].first;
      break;
    }
  }
  // When no setting was found, `from` is still 0 and every offset is fitted. Offsets from before a
  // setting would bend the slope by the jump itself.
  const std::vector<std::pair<int64_t, int64_t>> since(points.begin() + static_cast<std::ptrdiff_t>(from),
                                                       points.end());
  c.driftSPerDay = fittedDrift(since);
  if (c.driftSPerDay) c.fitted = static_cast<int>(since.size());
  return c;
}

MeanFigures meanFigures(const viewer::reports::PeriodStats& p) {
  MeanFigures m;
  const viewer::reports::RangeStats& st = p.stats;
  // Copies are taken off the count: 720 with 2 copies shows as 718.
  m.measurements = st.count - p.copies;
  m.known = st.meanKnown;
  m.mean = st.mean;
  m.expanded = st.expanded;
  m.eroa = st.eroa;
  m.eroaExpanded = st.eroaExpanded;
  m.coverage = p.coverage;
  m.verdicts = st.verdicts;
  return m;
}

// Needs every figure of the row filled in. The order of the rules matters: Idle is skipped when
// Silent holds, and MeasurementsOld when Idle does, so each looks at what is already in the set.
void judge(InstrumentStatus& r, const StatusInput& in, const std::optional<int64_t>& firstAttemptAt) {
  const StatusThresholds& t = in.thresholds;
  std::set<Reason> why;
  // Strictly longer: at 26 hours an age of exactly 93600 s is not yet silent. Without any recorded
  // attempt there is no age, and the rule does not apply.
  if (r.lastAttemptAgeS && *r.lastAttemptAgeS > t.silentHours * 3600) why.insert(Reason::Silent);
  // A threshold of 0 switches the rule off; without the second test every instrument would meet it
  // with no failures at all.
  if (r.failedInARow >= t.failedInARow && t.failedInARow > 0) why.insert(Reason::FailedRun);
  const int64_t idleSince = in.now - t.idleHours * 3600;
  if (r.lastAttempt && r.lastAttempt->result == Result::NothingNew && !why.count(Reason::Silent)) {
    // With no new data ever recorded, the oldest attempt in the window stands in: an instrument
    // first polled an hour ago has not been tried long enough to be called idle.
    const bool long_enough =
        r.lastNewDataAt ? *r.lastNewDataAt < idleSince : firstAttemptAt && *firstAttemptAt <= idleSince;
    if (long_enough) why.insert(Reason::Idle);
  }
  if (r.lastEndAgeS && *r.lastEndAgeS > t.idleHours * 3600 && !why.count(Reason::Idle))
    why.insert(Reason::MeasurementsOld);
  if (r.clock.offsetS && std::llabs(*r.clock.offsetS) > t.clockOffsetS) why.insert(Reason::ClockOffset);
  if (r.clock.driftSPerDay && std::abs(*r.clock.driftSPerDay) > t.clockDriftSPerDay) why.insert(Reason::ClockDrift);
  // Between measurements only: the open one up to now is MeasurementsOld's.
  for (const viewer::reports::TimeSpan& g : r.gaps.spans)
    if (r.lastEndS && g.to < *r.lastEndS) why.insert(Reason::Gap);
  if (r.newConflicts > 0) why.insert(Reason::NewConflicts);
  // Day and month can give the same reason; the set keeps it once.
  for (const MeanFigures* m : {&r.day, &r.month})
    for (const viewer::reports::LevelVerdict& v : m->verdicts) {
      if (v.verdict == viewer::reports::Verdict::Exceeds) why.insert(Reason::LevelExceeded);
      if (v.verdict == viewer::reports::Verdict::Undetermined) why.insert(Reason::LevelUndetermined);
    }
  // The set iterates in the order of the enum, which is the order the row promises.
  r.reasons.assign(why.begin(), why.end());
  // The maximum relies on State rising with concern: an instrument without measurements starts at
  // NoData, and a Silent reason lifts it to Alarm.
  r.state = r.lastEndS ? State::Normal : State::NoData;
  for (Reason w : r.reasons) r.state = std::max(r.state, stateOf(w));
}

}  // namespace

std::string stateName(State s) {
  switch (s) {
    case State::Normal: return "normal";
    case State::NoData: return "no_data";
    case State::Attention: return "attention";
    case State::Alarm: return "alarm";
  }
  return {};
}

std::string reasonName(Reason r) {
  switch (r) {
    case Reason::Silent: return "silent";
    case Reason::FailedRun: return "failed_run";
    case Reason::LevelExceeded: return "level_exceeded";
    case Reason::Idle: return "idle";
    case Reason::MeasurementsOld: return "measurements_old";
    case Reason::ClockOffset: return "clock_offset";
    case Reason::ClockDrift: return "clock_drift";
    case Reason::Gap: return "gap";
    case Reason::NewConflicts: return "new_conflicts";
    case Reason::LevelUndetermined: return "level_undetermined";
  }
  return {};
}

// A new Reason falls under Attention unless it is listed here as an alarm.
State stateOf(Reason reason) {
  switch (reason) {
    case Reason::Silent:
    case Reason::FailedRun:
    case Reason::LevelExceeded: return State::Alarm;
    default: return State::Attention;
  }
}

// With a zone of 10800 s and an offset of 5 s, a `now` 1000 s after the start of 2000 in UTC gives
// 1000 + 10800 + 5 = 11805. A missing offset counts as zero.
int64_t instrumentNow(const StatusInput& input, std::optional<int64_t> offsetS) {
  int64_t zone = 0;
  if (input.zoneOffsetS) {
    zone = *input.zoneOffsetS;
  } else {
    // The zone's offset is taken at `now` itself, so summer time is included when it is in force
    // then.
    const std::time_t t = static_cast<std::time_t>(input.now);
    std::tm local{};
    localtime_r(&t, &local);
    zone = local.tm_gmtoff;
  }
  return input.now + zone - kUnixAt2000 + offsetS.value_or(0);
}

// The slope is the sum of dt·do over the sum of dt², both from their means. Offsets 0, 2 and 4 at
// days 0, 1 and 2 give 345600 / (2 · 86400²) per second, which times 86400 is 2 seconds per day.
std::optional<double> fittedDrift(const std::vector<std::pair<int64_t, int64_t>>& points) {
  if (points.size() < 2) return std::nullopt;
  // Centred on the first point: Unix seconds squared lose the fit's digits.
  long double st = 0, so = 0;
  const int64_t t0 = points.front().first;
  for (const auto& [t, o] : points) st += t - t0, so += o;
  const long double n = static_cast<long double>(points.size());
  const long double mt = st / n, mo = so / n;
  long double sxy = 0, sxx = 0;
  for (const auto& [t, o] : points) {
    const long double dt = static_cast<long double>(t - t0) - mt;
    sxy += dt * (static_cast<long double>(o) - mo);
    sxx += dt * dt;
  }
  // All points at one time leave no spread to divide by.
  if (sxx <= 0) return std::nullopt;
  return static_cast<double>(sxy / sxx * kDaySeconds);
}

State worstState(const std::vector<InstrumentStatus>& rows) {
  State s = State::NoData;
  for (const InstrumentStatus& r : rows) s = std::max(s, r.state);
  return s;
}

std::vector<InstrumentStatus> stationStatus(archive::Archive& archive, const StatusInput& in) {
  std::vector<uint16_t> instruments;
  if (in.instrument) {
    // An instrument the archive does not know leaves the list empty, and the result is then empty
    // too.
    if (archive.knowsInstrument(*in.instrument)) instruments.push_back(*in.instrument);
  }
  const int version = archive.schemaVersion();
  Database& db = archive.db();
  return archive::guarded(db, [&] {
    if (!in.instrument) instruments = knownInstruments(db, version);
    std::vector<InstrumentStatus> rows;
    if (instruments.empty()) return rows;
    const std::string list = numberList(instruments);
    const std::map<uint16_t, Latest> last = latest(db, version, instruments);

    std::map<uint16_t, std::vector<AttemptRow>> attempts;
    std::map<uint16_t, AttemptRow> lastAttempts;
    if (version >= 2) {
      Statement& s = db.prepare(std::string(kAttemptColumns) + " WHERE instrument IN (" + list +
                                ") AND attempted_at >= ? ORDER BY instrument, attempted_at, id");
      s.bind(1, in.now - in.thresholds.attemptDays * kDaySeconds);
      readAttempts(s, attempts);
      // A last attempt older than the window is read by its id.
      std::string older;
      // The window's newest attempt is the last one of its vector. Only where that is missing or
      // has another id than the newest overall is a row fetched by id.
      for (const auto& [n, l] : last) {
        const auto it = attempts.find(n);
        if (l.lastAttemptId && (it == attempts.end() || it->second.back().id != *l.lastAttemptId))
          older += (older.empty() ? "" : ", ") + std::to_string(*l.lastAttemptId);
      }
      std::map<uint16_t, std::vector<AttemptRow>> found;
      if (!older.empty())
        readAttempts(db.prepare(std::string(kAttemptColumns) + " WHERE id IN (" + older + ")"), found);
      // These supply the last attempt's figures and station only; the failed run and the clock fit
      // go by `attempts`, which ends at the window.
      for (auto& [n, v] : attempts) lastAttempts[n] = v.back();
      for (auto& [n, v] : found) lastAttempts[n] = v.back();
    }
    const std::map<uint16_t, Conflicts> conflicted =
        conflicts(db, version, in.now - in.thresholds.newConflictHours * 3600);

    // The instruments' clocks at now, and from there the windows.
    std::map<uint16_t, ClockFigures> clocks;
    std::map<uint16_t, int64_t> clockNow;
    // The earliest window start of all instruments bounds the one shared query; each row is then
    // tested against its own instrument's window.
    int64_t earliest = INT64_MAX;
    for (uint16_t n : instruments) {
      clocks[n] = clockFigures(attempts[n]);
      clockNow[n] = instrumentNow(in, clocks[n].offsetS);
      earliest = std::min(earliest, clockNow[n] - kMonthDays * kDaySeconds);
    }

    // The windows' measurements, every instrument in one query, into a history each: the
    // protocol's series and its rule for the mean. The conflict marks only count
    // conflicts there, which the archive's own count gives.
    std::map<uint16_t, measurement::HistoryBuilder> month, day;
    Statement& m = db.prepare(
        "SELECT instrument, sensitivity, series, series_index, start_code, end_code, start_s, activity, file_id"
        " FROM measurement WHERE instrument IN (" +
        list + ") AND start_code >= ? ORDER BY instrument, start_code, end_code, activity");
    m.bind(1, measurement::secondsCode(earliest));
    measurement::MeasurementRow row;
    while (m.step()) {
      row.instrument = static_cast<uint16_t>(m.integer(0));
      row.sensitivity = static_cast<uint16_t>(m.integer(1));
      row.series = static_cast<uint16_t>(m.integer(2));
      row.seriesIndex = static_cast<uint16_t>(m.integer(3));
      row.startCode = m.integer(4);
      row.endCode = m.integer(5);
      row.activity = m.integer(7);
      const std::optional<int64_t> start = m.optInteger(6);
      // Without a stored start the code is decoded, and one that cannot be decoded becomes the
      // smallest value, which the window test below drops.
      const int64_t at = start ? *start : measurement::codeSeconds(row.startCode).value_or(INT64_MIN);
      const int64_t nowThere = clockNow[row.instrument];
      // The start decides: a measurement that began before the window is left out even if it ended
      // inside it.
      if (at < nowThere - kMonthDays * kDaySeconds) continue;
      measurement::HistoryMeasurement h = measurement::historyMeasurement(row);
      h.source = std::to_string(m.integer(8));  // distinct per file, which is all the line asks of it
      month[row.instrument].add(h);
      // The day's history is a subset of the month's, so the same measurement may go into both.
      if (at >= nowThere - kDaySeconds) day[row.instrument].add(h);
    }
    std::map<uint16_t, std::string> stations;
    bool stationsRead = false;

    viewer::reports::StatsSettings settings = in.stats;
    for (viewer::reports::ReferenceLevel& l : settings.levels) l.purpose = viewer::reports::LevelPurpose::ControlLevel;
    for (uint16_t n : instruments) {
      InstrumentStatus r;
      r.instrument = n;
      const Latest l = last.count(n) ? last.at(n) : Latest{};
      const std::vector<AttemptRow>& as = attempts[n];
      if (const auto it = lastAttempts.find(n); it != lastAttempts.end()) {
        r.lastAttempt = it->second.figures;
        r.lastAttemptAgeS = in.now - it->second.figures.at;
        r.station = it->second.station;
      }
      r.lastNewDataAt = l.lastNewDataAt;
      // Counts back from the newest attempt in the window to the first that neither failed nor was
      // incomplete: new data, failed, incomplete gives 2.
      for (auto it = as.rbegin(); it != as.rend(); ++it) {
        if (it->figures.result != Result::Failed && it->figures.result != Result::Incomplete) break;
        ++r.failedInARow;
      }
      r.clock = clocks[n];
      const int64_t nowThere = clockNow[n];
      r.lastEndS = l.lastEndS;
      if (l.lastEndS) {
        r.lastEndAgeS = nowThere - *l.lastEndS;
        // An end ahead of the instrument's estimated now gives a negative age, which is kept as it
        // is, while the open gap is held at zero.
        r.gaps.sinceLastS = std::max<int64_t>(0, *r.lastEndAgeS);
      }
      if (const auto it = conflicted.find(n); it != conflicted.end()) {
        r.conflicts = it->second.all;
        r.newConflicts = it->second.recent;
      }
      // The same bounds as the row filter above; changing one without the other would show as
      // false gaps or lost coverage.
      const viewer::reports::PeriodStats ps = viewer::reports::periodStatistics(
          month[n].finish({}), nowThere - kMonthDays * kDaySeconds, nowThere, settings);
      r.month = meanFigures(ps);
      for (const viewer::reports::TimeSpan& g : ps.gaps) {
        // Before the window's first measurement lies what the window cut off, or the
        // time before the instrument measured at all: the coverage counts it, no gap.
        if (g.from == nowThere - kMonthDays * kDaySeconds && ps.stats.count > 0) continue;
        // Taken before the threshold test, so the longest gap is known even when no span is long
        // enough to be listed.
        r.gaps.longestS = std::max(r.gaps.longestS, g.to - g.from);
        if (g.to - g.from > in.thresholds.gapS) r.gaps.spans.push_back(g);
      }
      r.day =
          meanFigures(viewer::reports::periodStatistics(day[n].finish({}), nowThere - kDaySeconds, nowThere, settings));
      // The files are asked only when the last attempt names no station, and the query runs at
      // most once for all rows.
      if (!r.station && version >= 2) {
        if (!stationsRead) stations = fileStations(db), stationsRead = true;
        if (const auto it = stations.find(n); it != stations.end()) r.station = it->second;
      }
      // `as` is sorted by time, so its front is the oldest attempt in the window, which the Idle
      // rule needs.
      judge(r, in, as.empty() ? std::nullopt : std::optional<int64_t>(as.front().figures.at));
      rows.push_back(std::move(r));
    }
    std::stable_sort(rows.begin(), rows.end(), [](const InstrumentStatus& a, const InstrumentStatus& b) {
      return a.state != b.state ? a.state > b.state : a.instrument < b.instrument;
    });
    return rows;
  });
}

}  // namespace rad::stations
