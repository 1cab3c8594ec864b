#pragma once
// What the series list tells of one block of a file, before it is worded: its
// first and last record, whether each is a date-time, and the mean activity of its
// counts over the series' span. Plain C++: no Qt.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "measurement/series_index.h"

namespace rad::measurement {

struct SeriesSummary {
  uint16_t number = 0;
  uint16_t recordCount = 0;
  TimeRecord first;  // when recordCount >= 1
  TimeRecord last;   // when recordCount >= 2, read in the next year after a month wrap
  bool firstValid = false, lastValid = false;
  // Both valid, a positive span apart, and a known sensitivity.
  std::optional<int64_t> meanActivity;
};

// Block k, 1-based.
SeriesSummary summarizeSeries(const SeriesIndex& index, std::size_t k);

}  // namespace rad::measurement
