#pragma once
// What a measurement of an instrument's history is besides its numbers: its series,
// the file it came from, and where it does not follow on from the one before. Plain C++.
#include <cstdint>
#include <string>
#include <vector>

#include "measurement/time_record.h"

namespace rad::measurement {

struct HistoryMarks {
  enum Flag : uint8_t {
    kAfterGap = 1,     // begins later than the measurement before ended
    kSeriesStart = 2,  // first of its series (the first measurement of all too)
    kConflict = 4,     // the archive holds a disagreeing copy of it
    kCopy = 8,         // a second copy of the interval before: a table row, not on the line
  };
  // A measurement whose start is not the previous one's end.
  struct Start {
    uint32_t index = 0;
    int64_t sec = 0;  // on the series' elapsed clock
    TimeRecord record;
    uint16_t year = 0;
  };
  // Each indexed by measurement (1-based; [0] unused); all empty for a file's series.
  std::vector<uint8_t> flags;
  std::vector<uint16_t> seriesNumber;
  std::vector<uint16_t> seriesIndex;
  std::vector<uint32_t> sourceOf;  // into sources
  std::vector<std::string> sources;
  std::vector<Start> starts;  // ascending by index
};

}  // namespace rad::measurement
