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
    kSeriesStart = 2,  // first of its series on the line (the first measurement of all too)
    kConflict = 4,     // the archive holds a disagreeing copy of it
    // Begins before the line has reached it: another download's copy of time drawn
    // already. A table row beside the line, never a series start.
    kCopy = 8,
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
  // A measurement beside the line (kCopy) keeps the line's elapsed time; its own end,
  // for its exposure, is kept here.
  struct End {
    uint32_t index = 0;
    int64_t sec = 0;
  };
  std::vector<End> besideEnds;  // ascending by index
  // The time that downloads disagree about, on the series' elapsed clock: the own
  // intervals of the conflicting measurements, those that overlap or touch joined.
  struct Span {
    int64_t from = 0, to = 0;
  };
  std::vector<Span> conflicts;  // ascending, apart
};

}  // namespace rad::measurement
