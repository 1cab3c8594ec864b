#pragma once
// Measurement files for a history: hourly series of one instrument, and the archive of
// two series with a gap and a conflict that the viewer's tests open.
#include <string>
#include <vector>

#include "archive/core/archive.h"
#include "measurement/calendar.h"
#include "measurement/rad_writer.h"
#include "programs/radgen/sample_set.h"

namespace rad::archive::test {

// `measurements` hourly measurements of one series from `start`, shifted by `shiftS`.
inline std::string hourlySeries(uint16_t instrument, uint16_t series, const rad::measurement::CivilTime& start,
                                int measurements, int64_t shiftS = 0) {
  std::vector<int64_t> t;
  for (int i = 0; i <= measurements; ++i) t.push_back(rad::measurement::toSeconds(start) + shiftS + 3600 * int64_t{i});
  rad::measurement::RadWriter w(instrument, 250);
  rad::programs::radgen::writeSeries(w, series, t);
  return {w.bytes().begin(), w.bytes().end()};
}

inline constexpr uint16_t kHistoryInstrument = 404;

// Series 7 (1 March 2004, 08:00–18:00), a night's gap, series 8 (2 March, 08:00–20:00)
// read twice, and a download of series 8 half an hour off whose one measurement
// disagrees with two: 23 measurements of instrument 404, 3 of them in conflict.
// Instrument 405 has 5 measurements of its own.
inline void addTwoSeriesWithAGap(Archive& archive) {
  archive.addFile(hourlySeries(kHistoryInstrument, 7, {2004, 3, 1, 8, 0, 0}, 10), "first.rad", {}, 1);
  archive.addFile(hourlySeries(kHistoryInstrument, 8, {2004, 3, 2, 8, 0, 0}, 10), "second.rad", {}, 2);
  archive.addFile(hourlySeries(kHistoryInstrument, 8, {2004, 3, 2, 8, 0, 0}, 12), "second-again.rad", {}, 3);
  archive.addFile(hourlySeries(kHistoryInstrument, 8, {2004, 3, 2, 17, 30, 0}, 1), "odd.rad", {}, 4);
  archive.addFile(hourlySeries(kHistoryInstrument + 1, 3, {2004, 3, 1, 8, 0, 0}, 5), "other.rad", {}, 5);
}

}  // namespace rad::archive::test
