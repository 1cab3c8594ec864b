#include "viewer/reports/core/period_stats.h"

#include <algorithm>
#include <cmath>

#include "measurement/calendar.h"
#include "measurement/history.h"
#include "measurement/history_marks.h"

namespace rad::viewer::reports {

namespace {

using measurement::HistoryMarks;

struct Measured {
  TimeSpan span;
  int64_t activity = 0;
  int number = 0;
};

measurement::TimeRecord recordAt(int64_t seconds, uint16_t& year) {
  const measurement::CivilTime t = measurement::fromSeconds(seconds);
  year = static_cast<uint16_t>(std::clamp<int64_t>(t.year, 0, 65535));
  return {static_cast<uint8_t>(t.month), static_cast<uint8_t>(t.day), static_cast<uint8_t>(t.hour),
          static_cast<uint8_t>(t.minute), static_cast<uint8_t>(t.second)};
}

int64_t monthStart(int64_t year, int month) { return measurement::daysSince2000(year, month, 1) * 86400; }

int64_t overlap(const TimeSpan& a, int64_t from, int64_t to) {
  return std::max<int64_t>(0, std::min(a.to, to) - std::max(a.from, from));
}

}  // namespace

PeriodStats periodStatistics(const measurement::DecodedSeries& s, std::optional<int64_t> from,
                             std::optional<int64_t> to, const StatsSettings& settings) {
  PeriodStats p;
  RangeStats& st = p.stats;
  setFigures(st, settings);
  const auto n = static_cast<int>(s.measCount);
  st.range = {1, n};
  st.count = n;

  // The history's clock counts from its first start; any measurement with an interval
  // gives the moment it counts from.
  std::optional<int64_t> origin;
  for (std::size_t i = 1; i <= s.measCount && !origin; ++i)
    if (measurement::exposureSec(s, i) > 0) {
      const measurement::TimeRecord& r = measurement::startRecord(s, i);
      const uint16_t y = measurement::startYear(s, i);
      if (measurement::checkDateTime(y, r) == measurement::DateTimeCheck::Ok)
        origin = measurement::recordSeconds(y, r) - measurement::startSec(s, i);
    }

  std::vector<Measured> line;  // on the line, with activity: what the mean is made of
  for (std::size_t i = 1; i <= s.measCount; ++i) {
    const int number = static_cast<int>(i);
    const uint8_t flags = measurement::historyFlags(s, i);
    if (flags & HistoryMarks::kConflict) ++p.conflicting;
    if (flags & HistoryMarks::kCopy) {
      ++p.copies;
      continue;
    }
    if (!s.activityKnown[i] || !origin) {
      st.damaged.push_back(number);
      if (!st.gaps.empty() && st.gaps.back().last == number - 1)
        st.gaps.back().last = number;
      else
        st.gaps.push_back({number, number});
      continue;
    }
    const int64_t a = s.activity[i];
    line.push_back({{*origin + measurement::startSec(s, i), *origin + s.elapsedSec[i]}, a, number});
    if (!st.extremesKnown || a < st.min) st.min = a, st.minAt = number;
    if (!st.extremesKnown || a > st.max) st.max = a, st.maxAt = number;
    st.extremesKnown = true;
  }

  p.period = {from.value_or(line.empty() ? 0 : line.front().span.from),
              to.value_or(line.empty() ? 0 : line.back().span.to)};
  if (!line.empty()) {
    st.periodKnown = true;
    st.start = recordAt(line.front().span.from, st.startYear);
    st.end = recordAt(line.back().span.to, st.endYear);
  }
  long double weighted = 0;
  for (const Measured& m : line) {
    const int64_t w = m.span.to - m.span.from;
    st.seconds += w;
    weighted += static_cast<long double>(m.activity) * static_cast<long double>(w);
    p.measured += overlap(m.span, p.period.from, p.period.to);
  }
  st.counts = static_cast<int64_t>(line.size()) * kCountsPerMeasurement;
  st.meanKnown = st.seconds > 0;
  if (st.meanKnown) {
    st.mean = static_cast<double>(weighted / static_cast<long double>(st.seconds));
    st.meanRounded = static_cast<int64_t>(std::nearbyint(st.mean));
  }
  const int64_t length = p.period.to - p.period.from;
  if (length > 0) p.coverage = static_cast<double>(p.measured) / static_cast<double>(length);

  // What the line leaves uncovered inside the period.
  int64_t cursor = p.period.from;
  const auto uncovered = [&](int64_t until) {
    if (until - cursor > kNamedGapSeconds) p.gaps.push_back({cursor, until});
  };
  for (const Measured& m : line) {
    if (m.span.from >= p.period.to) break;
    if (m.span.from > cursor) uncovered(m.span.from);
    cursor = std::max(cursor, m.span.to);
  }
  if (cursor < p.period.to) uncovered(p.period.to);
  if (origin)
    for (const HistoryMarks::Span& c : s.history.conflicts) p.conflicts.push_back({*origin + c.from, *origin + c.to});

  // Month by month: each measurement's time, activity and counts shared by the months it spans.
  if (length > 0) {
    const measurement::CivilTime first = measurement::fromSeconds(p.period.from);
    int64_t year = first.year;
    int month = first.month;
    std::size_t at = 0;  // the first measurement that may reach into the month
    const double ui2 = st.instrumentStandard * st.instrumentStandard;
    for (int64_t start = monthStart(year, month); start < p.period.to;) {
      const int64_t next = month == 12 ? monthStart(year + 1, 1) : monthStart(year, month + 1);
      const int64_t a = std::max(start, p.period.from), b = std::min(next, p.period.to);
      MonthStats m;
      m.year = static_cast<int>(year);
      m.month = month;
      m.seconds = b - a;
      long double w = 0;
      while (at < line.size() && line[at].span.to <= a) ++at;
      for (std::size_t k = at; k < line.size() && line[k].span.from < b; ++k) {
        const int64_t o = overlap(line[k].span, a, b);
        const int64_t d = line[k].span.to - line[k].span.from;
        m.measured += o;
        w += static_cast<long double>(line[k].activity) * static_cast<long double>(o);
        m.counts += static_cast<double>(kCountsPerMeasurement) * static_cast<double>(o) / static_cast<double>(d);
      }
      m.coverage = m.seconds > 0 ? static_cast<double>(m.measured) / static_cast<double>(m.seconds) : 0;
      m.meanKnown = m.measured > 0;
      if (m.meanKnown) {
        m.mean = static_cast<double>(w / static_cast<long double>(m.measured));
        m.expanded = m.mean * kCoverageFactor * std::sqrt(ui2 + 1 / m.counts);
      }
      if (m.coverage < kYearMonthCoverage) p.thinMonths.push_back(p.months.size());
      p.months.push_back(m);
      start = next;
      if (++month > 12) month = 1, ++year;
    }
  }
  st.coversYear = length >= kYearSeconds && !p.months.empty() && p.thinMonths.empty();
  completeStatistics(st, settings.levels);
  return p;
}

}  // namespace rad::viewer::reports
