/*
 * Joins measurements into one DecodedSeries and answers questions about its entries.
 * HistoryBuilder appends to parallel vectors indexed from 1; elapsedSec holds how far the line has
 * reached and never runs back, while exceptions go to short side lists: starts that differ from
 * the previous entry's end, and the ends of copies. startSec, startRecord, startYear and endSec
 * consult those lists and otherwise fall back on the common entries. Measurements must be added
 * sorted by start, and finish comes last because it moves the series out.
 */
#include "measurement/history.h"

#include <algorithm>
#include <cmath>

#include "measurement/time_code.h"

namespace rad::measurement {

namespace {

// Seconds since 2000 of a record read in `year`, or false when it names no moment.
bool momentOf(int year, const TimeRecord& r, int64_t& out) {
  if (checkDateTime(year, r) != DateTimeCheck::Ok) return false;
  out = recordSeconds(year, r);
  return true;
}

// A negative year becomes 0; a bare cast would turn -1 into 65535.
uint16_t yearOf(int y) { return static_cast<uint16_t>(std::clamp(y, 0, 65535)); }

// Binary search, which works because add appends indices in growing order. The pointer leads into
// s.history.starts and lasts only while that vector is unchanged; null means nothing was stored
// for i.
const HistoryMarks::Start* findStart(const DecodedSeries& s, std::size_t i) {
  const auto& st = s.history.starts;
  auto it = std::lower_bound(st.begin(), st.end(), i,
                             [](const HistoryMarks::Start& a, std::size_t k) { return a.index < k; });
  return it != st.end() && it->index == i ? &*it : nullptr;
}

}  // namespace

HistoryBuilder::HistoryBuilder(std::size_t expected) {
  DecodedSeries& s = s_;
  s.records.reserve(expected + 1);
  s.recordYear.reserve(expected + 1);
  s.activity.reserve(expected + 2);
  s.activityKnown.reserve(expected + 2);
  s.elapsedSec.reserve(expected + 1);
  s.spannedIntervals.reserve(expected + 1);
  HistoryMarks& h = s.history;
  h.flags.reserve(expected + 1);
  h.seriesNumber.reserve(expected + 1);
  h.seriesIndex.reserve(expected + 1);
  h.sourceOf.reserve(expected + 1);
  // Index 0 of each, as DecodedSeries keeps it; activity's closing 0 comes at the end.
  s.activity.resize(1);
  s.activityKnown.resize(1);
  h.flags.push_back(0);
  h.seriesNumber.push_back(0);
  h.seriesIndex.push_back(0);
  h.sourceOf.push_back(0);
}

// The row's flags, startS, endS and exposureS are not carried over: add judges the interval again
// from the two records.
HistoryMeasurement historyMeasurement(const MeasurementRow& row) {
  HistoryMeasurement m;
  splitCode(row.startCode, m.startYear, m.start);
  splitCode(row.endCode, m.endYear, m.end);
  m.activity = row.activity == kUnknownActivity ? -1 : row.activity;
  m.sensitivity = row.sensitivity;
  m.series = row.series;
  m.seriesIndex = row.seriesIndex;
  return m;
}

// With the origin at 1000, intervals 1000 to 1600 and 1600 to 2200 bring the line to 600, then
// 1200. One from 1700 to 2300 starts at 700, before 1200, so it is a copy with its own end 1300
// and the line stays at 1200. One from 2800 to 3400 starts at 1800, after a gap, and moves the
// line to 2400.
void HistoryBuilder::add(const HistoryMeasurement& m) {
  DecodedSeries& s = s_;
  HistoryMarks& h = s.history;
  const std::size_t i = s.records.size();  // this one's index: 1 for the first
  if (i == 1) {
    s.records[0] = m.start;
    s.recordYear[0] = yearOf(m.startYear);
    s.seriesNumber = m.series;
  }
  // The time axis counts from the first start that names a moment: those before it
  // name none and stay at 0, where the line is until then.
  int64_t a = 0, b = 0;
  if (!haveOrigin_ && momentOf(m.startYear, m.start, a)) {
    origin_ = a;
    haveOrigin_ = true;
  }
  const int64_t prevEnd = s.elapsedSec[i - 1];  // where the line has reached
  s.records.push_back(m.end);
  s.recordYear.push_back(yearOf(m.endYear));
  h.seriesNumber.push_back(m.series);
  h.seriesIndex.push_back(m.seriesIndex);
  // The id is the name's position in sources, so the name is pushed only when the map took it as
  // new.
  auto [it, added] = sourceIds_.try_emplace(m.source, static_cast<uint32_t>(h.sources.size()));
  if (added) h.sources.push_back(m.source);
  const uint32_t source = it->second;
  h.sourceOf.push_back(source);
  uint8_t flags = m.conflict ? HistoryMarks::kConflict : 0;

  // A valid interval implies that origin_ is set, as its start has passed the same test above.
  const bool valid = momentOf(m.startYear, m.start, a) && momentOf(m.endYear, m.end, b) && b > a;
  int64_t start = prevEnd, end = prevEnd;
  int64_t elapsed = prevEnd;
  if (valid) {
    start = a - origin_;
    end = b - origin_;
  }
  if (valid && i > 1 && start < prevEnd) {
    // Time the line has been over already: beside it, with its own interval.
    flags |= HistoryMarks::kCopy;
    h.besideEnds.push_back({static_cast<uint32_t>(i), end});
  } else {
    // An unreadable interval comes here too: it leaves elapsed at prevEnd but can start a series
    // and becomes onLine_. A copy does not touch onLine_, so the line's own series goes on after
    // it without a new start.
    if (!onLine_ || onLine_->series != m.series || onLine_->source != source) flags |= HistoryMarks::kSeriesStart;
    if (i > 1 && start > prevEnd) flags |= HistoryMarks::kAfterGap;
    elapsed = end;
    onLine_ = OnLine{m.series, source};
  }
  s.elapsedSec.push_back(elapsed);
  // Only a start that is not simply the previous record is kept.
  if (start != prevEnd || !(m.start == s.records[i - 1] && yearOf(m.startYear) == s.recordYear[i - 1]))
    h.starts.push_back({static_cast<uint32_t>(i), start, m.start, yearOf(m.startYear)});
  h.flags.push_back(flags);
  if (m.conflict && end > start) {
    // Relies on the order by start: 0 to 600 and 300 to 900 join into 0 to 900, while 1500 to 2100
    // opens a new span.
    if (!h.conflicts.empty() && start <= h.conflicts.back().to)
      h.conflicts.back().to = std::max(h.conflicts.back().to, end);
    else
      h.conflicts.push_back({start, end});
  }
  const bool known = valid && m.activity >= 0;
  s.activity.push_back(known ? m.activity : 0);
  s.activityKnown.push_back(known);
  if (known) s.maxActivity = std::max(s.maxActivity, m.activity);
  s.spannedIntervals.push_back(0);
  sensitivity_ = m.sensitivity;
}

DecodedSeries HistoryBuilder::finish(const std::string& title) {
  DecodedSeries s = std::move(s_);
  const std::size_t n = s.records.size() - 1;
  if (n == 0) {  // a series of nothing, without the history marks made ready for one
    DecodedSeries empty;
    empty.seriesTitle = title;
    return empty;
  }
  s.seriesTitle = title;
  // Must be set before historyMeanActivity runs, which goes no further than measCount.
  s.measCount = static_cast<uint32_t>(n);
  s.activity.push_back(0);
  s.activityKnown.push_back(false);
  s.year = s.recordYear[n];
  s.sensitivity = sensitivity_;
  // Half the time-weighted mean: what a file's series gives from its counts.
  long double mean = 0;
  s.seriesMeanKnown = historyMeanActivity(s, 1, n, mean);
  // In the default rounding mode halves go to the even number: a mean of 25 gives 12, one of 75
  // gives 38.
  if (s.seriesMeanKnown) s.seriesMeanActivity = static_cast<int64_t>(std::nearbyint(mean / 2));
  return s;
}

DecodedSeries historySeries(const std::vector<HistoryMeasurement>& ms, const std::string& title) {
  HistoryBuilder b(ms.size());
  for (const HistoryMeasurement& m : ms) b.add(m);
  return b.finish(title);
}

// An activity of 10 over 3600 s and 40 over 1800 s give 108000 / 5400 = 20. Gaps add no time,
// since each weight runs from the measurement's own start. On false, mean is left untouched.
bool historyMeanActivity(const DecodedSeries& s, std::size_t first, std::size_t last, long double& mean) {
  long double weighted = 0;
  int64_t span = 0;
  for (std::size_t i = std::max<std::size_t>(first, 1); i <= last && i <= s.measCount; ++i) {
    if (!s.activityKnown[i] || (historyFlags(s, i) & HistoryMarks::kCopy)) continue;
    const int64_t w = s.elapsedSec[i] - startSec(s, i);
    weighted += static_cast<long double>(s.activity[i]) * static_cast<long double>(w);
    span += w;
  }
  if (span <= 0) return false;
  mean = weighted / static_cast<long double>(span);
  return true;
}

uint8_t historyFlags(const DecodedSeries& s, std::size_t i) {
  return i < s.history.flags.size() ? s.history.flags[i] : uint8_t{0};
}

MeasurementOrigin measurementOrigin(const DecodedSeries& s, std::size_t i) {
  MeasurementOrigin o;
  if (i < 1 || i > s.measCount) return o;
  if (!s.isHistory()) {
    o.series = s.seriesNumber;
    o.seriesIndex = static_cast<uint16_t>(i);
    return o;
  }
  const HistoryMarks& h = s.history;
  o.series = h.seriesNumber[i];
  o.seriesIndex = h.seriesIndex[i];
  // A view into s, valid only while s lives and its sources are unchanged.
  o.source = h.sources[h.sourceOf[i]];
  o.conflict = (h.flags[i] & HistoryMarks::kConflict) != 0;
  o.afterGap = (h.flags[i] & HistoryMarks::kAfterGap) != 0;
  o.seriesStart = (h.flags[i] & HistoryMarks::kSeriesStart) != 0;
  return o;
}

int64_t startSec(const DecodedSeries& s, std::size_t i) {
  if (const HistoryMarks::Start* st = findStart(s, i)) return st->sec;
  return i >= 1 ? s.elapsedSec[i - 1] : 0;
}

// After a copy the previous record is the copy's end, not the line's, so add compares records as
// well as seconds before it leaves a start out.
const TimeRecord& startRecord(const DecodedSeries& s, std::size_t i) {
  if (const HistoryMarks::Start* st = findStart(s, i)) return st->record;
  return s.records[i >= 1 ? i - 1 : 0];
}

// An index past the last measurement gives the line's end.
int64_t endSec(const DecodedSeries& s, std::size_t i) {
  if (historyFlags(s, i) & HistoryMarks::kCopy) {
    const auto& e = s.history.besideEnds;
    auto it =
        std::lower_bound(e.begin(), e.end(), i, [](const HistoryMarks::End& a, std::size_t k) { return a.index < k; });
    if (it != e.end() && it->index == i) return it->sec;
  }
  return s.elapsedSec[std::min<std::size_t>(i, s.measCount)];
}

// For the copy in the example at add this is 1300 - 700 = 600, though the line did not move.
int64_t exposureSec(const DecodedSeries& s, std::size_t i) { return endSec(s, i) - startSec(s, i); }

uint16_t startYear(const DecodedSeries& s, std::size_t i) {
  if (const HistoryMarks::Start* st = findStart(s, i)) return st->year;
  return s.recordYear[i >= 1 ? i - 1 : 0];
}

}  // namespace rad::measurement
