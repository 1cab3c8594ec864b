#include "viewer/reports/core/range.h"

#include <algorithm>
#include <cmath>

#include "measurement/history.h"
#include "measurement/time_record.h"
#include "viewer/data/text/series_list.h"

namespace rad::viewer::reports {

MeasRange rangeForChoice(RangeChoice choice, int measCount, int firstVisible, int visibleCount, int explicitFirst,
                         int explicitLast) {
  // std::clamp needs a lower bound no greater than the upper, so an empty series is treated as one
  // measurement here.
  const int n = std::max(measCount, 1);
  MeasRange r;
  switch (choice) {
    case RangeChoice::Visible: r = {firstVisible, firstVisible + visibleCount - 1}; break;
    case RangeChoice::Whole: r = {1, n}; break;
    case RangeChoice::Explicit: r = {explicitFirst, explicitLast}; break;
  }
  r.first = std::clamp(r.first, 1, n);
  // The lower bound is the first number already limited, so 12 to 9 becomes 12 to 12.
  r.last = std::clamp(r.last, r.first, n);
  return r;
}

bool rangeInside(const MeasRange& r, int measCount) { return r.first >= 1 && r.first <= r.last && r.last <= measCount; }

RangeMean averageActivity(int64_t n, int64_t seconds, int64_t sensitivity) {
  if (seconds <= 0 || sensitivity <= 0 || n < 0) return {};
  // 1.28e9 counts per unit of sensitivity; exact integers round halves truly to even.
  return {true, measurement::roundDivHalfEven(n * 1'280'000'000, seconds * sensitivity)};
}

int64_t countedMeasurements(const measurement::DecodedSeries& s, const MeasRange& r) {
  if (!rangeInside(r, s.measCount)) return 0;
  if (s.isHistory()) return r.last - r.first + 1;
  int64_t n = 0;
  for (auto i = static_cast<std::size_t>(r.first); i <= static_cast<std::size_t>(r.last); ++i)
    n += s.spannedIntervals[i];
  return n;
}

RangeMean averageOverRange(const measurement::DecodedSeries& s, const MeasRange& r) {
  if (!rangeInside(r, s.measCount)) return {};
  if (s.isHistory()) {
    long double mean = 0;
    if (!measurement::historyMeanActivity(s, static_cast<std::size_t>(r.first), static_cast<std::size_t>(r.last), mean))
      return {};
    return {true, static_cast<int64_t>(std::nearbyint(mean))};
  }
  const int64_t n = countedMeasurements(s, r);
  const int64_t t =
      s.elapsedSec[static_cast<std::size_t>(r.last)] - s.elapsedSec[static_cast<std::size_t>(r.first - 1)];
  return averageActivity(n, t, s.sensitivity);
}

std::string rangeMeanText(const RangeMean& m) {
  return m.known ? measurement::decimal(m.value) : viewer::data::kUndefinedText;
}

}  // namespace rad::viewer::reports
