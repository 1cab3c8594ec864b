// Placeholder over the fixed arrays until the growable model lands: the first
// measurements that fit, end to end.
#include "viewer/data/core/history.h"

#include <algorithm>

namespace rad::viewer::data {

DecodedSeries historySeries(const std::vector<HistoryMeasurement>& ms, const std::string& title) {
  DecodedSeries s;
  s.seriesTitle = title;
  if (ms.empty()) return s;
  const std::size_t n = std::min(ms.size(), kMaxMeasurements);
  s.measCount = static_cast<uint16_t>(n);
  // Index 0 takes the first start and index i the end of measurement i, which is why the loop
  // reads ms[i - 1].
  s.records[0] = ms[0].start;
  s.recordYear[0] = static_cast<uint16_t>(ms[0].startYear);
  s.sensitivity = ms[0].sensitivity;
  s.seriesNumber = ms[0].series;
  const int64_t t0 = recordSeconds(ms[0].startYear, ms[0].start);
  int64_t sum = 0, known = 0;
  for (std::size_t i = 1; i <= n; ++i) {
    const HistoryMeasurement& m = ms[i - 1];
    s.records[i] = m.end;
    s.recordYear[i] = static_cast<uint16_t>(m.endYear);
    // An end that is no valid date repeats the previous elapsed time, and max stops an end earlier
    // than its predecessor from stepping back, so elapsed time never decreases.
    s.elapsedSec[i] = checkDateTime(m.endYear, m.end) == DateTimeCheck::Ok
                          ? std::max(s.elapsedSec[i - 1], recordSeconds(m.endYear, m.end) - t0)
                          : s.elapsedSec[i - 1];
    // A negative activity means there is none; it is stored as 0 and left out of the mean.
    s.activityKnown[i] = m.activity >= 0;
    s.activity[i] = std::max<int64_t>(m.activity, 0);
    s.maxActivity = std::max(s.maxActivity, s.activity[i]);
    if (s.activityKnown[i]) {
      sum += m.activity;
      ++known;
    }
  }
  s.year = s.recordYear[n];
  s.seriesMeanKnown = known > 0;
  // Dividing by 2 * known halves the mean with a single rounding: 100 and 200 give 300 / 4 = 75.
  s.seriesMeanActivity = known ? roundDivHalfEven(sum, 2 * known) : 0;
  return s;
}

}  // namespace rad::viewer::data
