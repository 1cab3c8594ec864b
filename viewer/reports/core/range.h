#pragma once
// The measurement range of the reports and the mean activity over it. Plain C++: no Qt.
#include <cstdint>
#include <string>

#include "measurement/decode.h"

namespace rad::viewer::reports {

// 1-based measurement numbers, both inclusive.
struct MeasRange {
  int first = 0;
  int last = 0;
  bool operator==(const MeasRange&) const = default;
};

// The items of the range dialog, in their order.
enum class RangeChoice { Visible = 0, Whole = 1, Explicit = 2 };

// The range an item of the dialog stands for, held inside 1 <= first <= last <= measCount
// (an explicit pair is brought into those limits, `last` never below `first`).
// measCount must be at least 1.
MeasRange rangeForChoice(RangeChoice choice, int measCount, int firstVisible, int visibleCount, int explicitFirst,
                         int explicitLast);

// Whether a range can index the series' measurements.
bool rangeInside(const MeasRange& r, int measCount);

// Averaging: n measurements over T seconds as if one measurement of n counts.
struct RangeMean {
  bool known = false;  // false for T <= 0 or a sensitivity of 0: no quotient exists
  int64_t value = 0;   // rounded to the nearest, halves to even
};
RangeMean averageActivity(int64_t n, int64_t seconds, int64_t sensitivity);
// How many measurements' counts (128 each) a range of a file's series holds: every
// good measurement with the damaged ones just before it whose time it measured, also
// those before r.first; a damaged one holds none (at the range's end its counts are in
// the measurement after it, outside). In a history one a measurement, as before.
int64_t countedMeasurements(const measurement::DecodedSeries& s, const MeasRange& r);
// Over measurements r.first..r.last of a decoded series, counts over time; r must be rangeInside.
RangeMean averageOverRange(const measurement::DecodedSeries& s, const MeasRange& r);
// The decimal value, or "не определено" when there is none.
std::string rangeMeanText(const RangeMean& m);

}  // namespace rad::viewer::reports
