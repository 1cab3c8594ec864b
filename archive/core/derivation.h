#pragma once
// What the archive makes of a file's measurements beyond decoding them: which rows
// are one measurement, and which measurements disagree. Written once for the ingest,
// which stores by it, and for check, which derives the same from the stored bytes.
#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

#include "measurement/file_measurements.h"

namespace rad::archive {

// The same start, end and activity of one instrument are the same measurement.
using MeasurementKey = std::tuple<int64_t, int64_t, int64_t>;
inline MeasurementKey keyOf(const measurement::MeasurementRow& m) { return {m.startCode, m.endCode, m.activity}; }

// The interval a measurement covers, for those whose end is a real time.
struct Span {
  int64_t id = 0, start = 0, end = 0;
};
inline std::optional<Span> spanOf(int64_t id, const measurement::MeasurementRow& m) {
  if (!m.startS || !m.endS) return std::nullopt;
  return Span{id, *m.startS, *m.endS};
}

// Measurements in the order they came into the archive: each one new disagrees with
// every one before it whose interval overlaps its own.
class Overlaps {
 public:
  // One that came before every one still to come.
  void add(const Span& s) {
    byStart_.emplace(s.start, s);
    longest_ = std::max(longest_, s.end - s.start);
  }
  // The ids of those before `s` that it overlaps; then `s` is one of them.
  std::vector<int64_t> addNew(const Span& s) {
    std::vector<int64_t> out;
    // One that overlaps starts before s ends and later than `longest_` before s starts.
    for (auto it = byStart_.upper_bound(s.start - longest_); it != byStart_.end() && it->first < s.end; ++it)
      if (it->second.end > s.start) out.push_back(it->second.id);
    add(s);
    return out;
  }

 private:
  std::multimap<int64_t, Span> byStart_;
  int64_t longest_ = 0;
};

}  // namespace rad::archive
