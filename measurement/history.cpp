#include "measurement/history.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace rad::measurement {

namespace {

// Seconds since 2000 of a record read in `year`, or false when it names no moment.
bool momentOf(int year, const TimeRecord& r, int64_t& out) {
  if (checkDateTime(year, r) != DateTimeCheck::Ok) return false;
  out = recordSeconds(year, r);
  return true;
}

uint16_t yearOf(int y) { return static_cast<uint16_t>(std::clamp(y, 0, 65535)); }

const HistoryMarks::Start* findStart(const DecodedSeries& s, std::size_t i) {
  const auto& st = s.history.starts;
  auto it = std::lower_bound(st.begin(), st.end(), i,
                             [](const HistoryMarks::Start& a, std::size_t k) { return a.index < k; });
  return it != st.end() && it->index == i ? &*it : nullptr;
}

}  // namespace

DecodedSeries historySeries(const std::vector<HistoryMeasurement>& ms, const std::string& title) {
  DecodedSeries s;
  s.seriesTitle = title;
  if (ms.empty()) return s;
  const std::size_t n = ms.size();
  s.resize(n);
  HistoryMarks& h = s.history;
  h.flags.assign(n + 1, 0);
  h.seriesNumber.assign(n + 1, 0);
  h.seriesIndex.assign(n + 1, 0);
  h.sourceOf.assign(n + 1, 0);
  std::unordered_map<std::string, uint32_t> sourceIds;

  const HistoryMeasurement& first = ms.front();
  s.records[0] = first.start;
  s.recordYear[0] = yearOf(first.startYear);
  s.seriesNumber = first.series;
  int64_t origin = 0;
  bool haveOrigin = false;
  for (const HistoryMeasurement& m : ms)  // the first start that names a moment
    if ((haveOrigin = momentOf(m.startYear, m.start, origin))) break;

  const HistoryMeasurement* onLine = nullptr;  // the last measurement the line went through
  for (std::size_t i = 1; i <= n; ++i) {
    const HistoryMeasurement& m = ms[i - 1];
    const int64_t prevEnd = s.elapsedSec[i - 1];  // where the line has reached
    s.records[i] = m.end;
    s.recordYear[i] = yearOf(m.endYear);
    h.seriesNumber[i] = m.series;
    h.seriesIndex[i] = m.seriesIndex;
    auto [it, added] = sourceIds.try_emplace(m.source, static_cast<uint32_t>(h.sources.size()));
    if (added) h.sources.push_back(m.source);
    h.sourceOf[i] = it->second;
    uint8_t flags = m.conflict ? HistoryMarks::kConflict : 0;

    int64_t a = 0, b = 0;
    const bool valid = haveOrigin && momentOf(m.startYear, m.start, a) && momentOf(m.endYear, m.end, b) && b > a;
    int64_t start = prevEnd, end = prevEnd;
    s.elapsedSec[i] = prevEnd;
    if (valid) {
      start = a - origin;
      end = b - origin;
    }
    if (valid && i > 1 && start < prevEnd) {
      // Time the line has been over already: beside it, with its own interval.
      flags |= HistoryMarks::kCopy;
      h.besideEnds.push_back({static_cast<uint32_t>(i), end});
    } else {
      if (!onLine || onLine->series != m.series || onLine->source != m.source) flags |= HistoryMarks::kSeriesStart;
      if (i > 1 && start > prevEnd) flags |= HistoryMarks::kAfterGap;
      s.elapsedSec[i] = end;
      onLine = &m;
    }
    // Only a start that is not simply the previous record is kept.
    if (start != prevEnd || !(m.start == s.records[i - 1] && yearOf(m.startYear) == s.recordYear[i - 1]))
      h.starts.push_back({static_cast<uint32_t>(i), start, m.start, yearOf(m.startYear)});
    h.flags[i] = flags;
    if (m.conflict && end > start) {
      if (!h.conflicts.empty() && start <= h.conflicts.back().to)
        h.conflicts.back().to = std::max(h.conflicts.back().to, end);
      else
        h.conflicts.push_back({start, end});
    }

    if (valid && m.activity >= 0) {
      s.activity[i] = m.activity;
      s.activityKnown[i] = true;
      s.maxActivity = std::max(s.maxActivity, m.activity);
    }
  }
  s.year = s.recordYear[n];
  s.sensitivity = ms.back().sensitivity;
  // Half the time-weighted mean: what a file's series gives from its counts.
  long double mean = 0;
  s.seriesMeanKnown = historyMeanActivity(s, 1, n, mean);
  if (s.seriesMeanKnown) s.seriesMeanActivity = static_cast<int64_t>(std::nearbyint(mean / 2));
  return s;
}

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

const TimeRecord& startRecord(const DecodedSeries& s, std::size_t i) {
  if (const HistoryMarks::Start* st = findStart(s, i)) return st->record;
  return s.records[i >= 1 ? i - 1 : 0];
}

int64_t endSec(const DecodedSeries& s, std::size_t i) {
  if (historyFlags(s, i) & HistoryMarks::kCopy) {
    const auto& e = s.history.besideEnds;
    auto it =
        std::lower_bound(e.begin(), e.end(), i, [](const HistoryMarks::End& a, std::size_t k) { return a.index < k; });
    if (it != e.end() && it->index == i) return it->sec;
  }
  return s.elapsedSec[std::min<std::size_t>(i, s.measCount)];
}

int64_t exposureSec(const DecodedSeries& s, std::size_t i) { return endSec(s, i) - startSec(s, i); }

uint16_t startYear(const DecodedSeries& s, std::size_t i) {
  if (const HistoryMarks::Start* st = findStart(s, i)) return st->year;
  return s.recordYear[i >= 1 ? i - 1 : 0];
}

}  // namespace rad::measurement
