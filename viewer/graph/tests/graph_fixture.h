#pragma once
// Small decoded series for the graph tests: built directly from exposures and
// activities, or decoded from file bytes for calendar cases. makeSeries is the one
// place in the graph tests that knows how a decoded series is stored; the tests go
// through it or through the decoder, never through the storage itself.
#include <memory>
#include <vector>

#include "measurement/decode.h"
#include "measurement/series_index.h"
#include "measurement/tests/file_builder.h"
#include "viewer/data/text/decode_text.h"

namespace rad::test {

// Measurements of the given exposures (seconds) and activities, starting at `start`
// in `year`. Later records keep the start's month, so the year never wraps.
inline std::unique_ptr<measurement::DecodedSeries> makeSeries(const std::vector<int64_t>& exposures,
                                                              const std::vector<int64_t>& activities,
                                                              measurement::TimeRecord start = {3, 10, 12, 0, 0},
                                                              uint16_t year = 2005) {
  auto s = std::make_unique<measurement::DecodedSeries>();
  s->resize(exposures.size());
  s->year = year;
  s->seriesTitle = "Файл a.rad; Серия N 7";
  for (std::size_t i = 0; i <= exposures.size(); ++i) {
    s->records[i] = start;
    s->recordYear[i] = year;
  }
  s->maxActivity = activities.empty() ? 0 : activities[0];
  for (std::size_t i = 1; i <= exposures.size(); ++i) {
    s->elapsedSec[i] = s->elapsedSec[i - 1] + exposures[i - 1];
    s->activity[i] = activities[i - 1];
    s->activityKnown[i] = true;
    if (activities[i - 1] > s->maxActivity) s->maxActivity = activities[i - 1];
  }
  return s;
}

// n measurements of `exposure` seconds with activities from a fixed pattern.
inline std::unique_ptr<measurement::DecodedSeries> makeUniform(int n, int64_t exposure, int64_t peak = 267) {
  std::vector<int64_t> e(static_cast<std::size_t>(n), exposure), a;
  for (int i = 0; i < n; ++i) a.push_back((i * 37 + 11) % peak + 1);
  a[static_cast<std::size_t>(n / 2)] = peak;
  return makeSeries(e, a);
}

inline std::unique_ptr<measurement::DecodedSeries> decodeRecords(uint8_t yearByte, const std::vector<Rec>& recs,
                                                                 uint16_t sensitivity = 1000) {
  FileBuilder f(1, sensitivity);
  f.block(1, yearByte, recs);
  auto index = std::make_unique<measurement::SeriesIndex>();
  measurement::parseSeriesIndex(f.bytes.data(), f.bytes.size(), *index);
  auto s = std::make_unique<measurement::DecodedSeries>();
  viewer::data::decodeSeries(*index, 1, "a.rad", *s);
  return s;
}

}  // namespace rad::test
