#include "measurement/series_summary.h"

#include "measurement/decode.h"

namespace rad::measurement {

SeriesSummary summarizeSeries(const SeriesIndex& index, std::size_t k) {
  SeriesSummary s;
  s.number = index.seriesNumber(k);
  s.recordCount = index.seriesRecCount(k);
  // A block that ended before its first record has neither start nor end.
  if (s.recordCount == 0) return s;
  const int year = 2000 + index.seriesYear(k);
  s.first = index.seriesRec(k, 0);
  s.firstValid = checkDateTime(year, s.first) == DateTimeCheck::Ok;
  if (s.recordCount <= 1) return s;
  s.last = index.seriesRec(k, s.recordCount - 1u);
  const int lastYear = year + (s.last.month < s.first.month ? 1 : 0);
  s.lastValid = checkDateTime(lastYear, s.last) == DateTimeCheck::Ok;
  if (!s.firstValid || !s.lastValid) return s;
  const int64_t span = recordSeconds(lastYear, s.last) - recordSeconds(year, s.first);
  // No span, a negative one or no sensitivity: the mean has no value.
  if (span <= 0 || index.sensitivity == 0) return s;
  s.meanActivity = roundDivHalfEven(int64_t{s.recordCount - 1} * kCountConstant, span * index.sensitivity);
  return s;
}

}  // namespace rad::measurement
