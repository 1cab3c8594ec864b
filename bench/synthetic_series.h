#pragma once
// The series of the graph benchmarks and of the side-by-side with gnuplot, built in
// memory: steps of about five minutes, activities 50 … 949.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "viewer/data/core/decode.h"

namespace rad::bench {

inline void fillSynthetic(rad::viewer::data::DecodedSeries& s, int n) {
  s.measCount = static_cast<uint16_t>(n);
  s.year = 2005;
  s.records.fill({3, 10, 8, 0, 0});
  s.recordYear.fill(2005);
  for (std::size_t i = 1; i <= std::size_t(n); ++i) {
    s.elapsedSec[i] = s.elapsedSec[i - 1] + 300 + static_cast<int64_t>(i % 7) * 10;
    s.activity[i] = 50 + static_cast<int64_t>((i * 7919) % 900);
    s.activityKnown[i] = true;
    s.maxActivity = std::max(s.maxActivity, s.activity[i]);
  }
}

}  // namespace rad::bench
