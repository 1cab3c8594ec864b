#pragma once
// Ranges of samples/bad-record.rad whose edge meets its damaged record, with every
// figure worked by hand from the file's raw records: radreport --stats, the protocol
// and averaging must all give these.
//
// Series 1, sensitivity 2.50 (S = 250), 2 June 2004. The end records of measurements
// 10 … 14 and 30 as the file holds them; record 12 has minute 61:
//   r10 04:16:29   r11 04:57:38   r12 05:61:31 (damaged)   r13 06:19:30   r14 07:02:18
//   r30 3 June 00:27:58
// A measurement ends after 128 counts. Measurement 12 has no time of its own, so 13
// measured from r11 and holds its counts and those of 12: 256. A range's mean is its
// counts over its time: N · 1.28·10⁹ / 128 / (T · S) = N · 10⁷ / (T · 250).
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace rad::test {

struct DamagedEdge {
  const char* what;
  int first, last;
  int64_t counts;   // N
  int64_t seconds;  // T, from the good record before the first good measurement
  const char* start;
  const char* end;  // the period as printed; empty when there is none
  std::vector<int> damaged;
  bool meanKnown() const { return seconds > 0; }
  double mean() const { return static_cast<double>(counts) * 1e7 / (static_cast<double>(seconds) * 250); }
  int64_t meanRounded() const { return static_cast<int64_t>(std::nearbyint(mean())); }
};

constexpr int64_t clock(int h, int m, int s) { return h * 3600 + m * 60 + s; }

inline const std::vector<DamagedEdge>& damagedEdges() {
  // r11 → r13: 06:19:30 − 04:57:38 = 4912 s; r10 → r11: 2469 s; r11 → r14: 7480 s;
  // r11 → r30: 24 h − 04:57:38 + 00:27:58 = 70220 s with 19 measurements' counts (13 … 30 and 12).
  static const std::vector<DamagedEdge> cases{
      {"a damaged measurement alone", 12, 12, 0, 0, "", "", {12}},
      {"one measurement just after the damaged one",
       13,
       13,
       256,
       clock(6, 19, 30) - clock(4, 57, 38),
       "2 июн 2004 04:57:38",
       "2 июн 2004 06:19:30",
       {12}},
      {"the damaged one first",
       12,
       13,
       256,
       clock(6, 19, 30) - clock(4, 57, 38),
       "2 июн 2004 04:57:38",
       "2 июн 2004 06:19:30",
       {12}},
      {"the damaged one last",
       11,
       12,
       128,
       clock(4, 57, 38) - clock(4, 16, 29),
       "2 июн 2004 04:16:29",
       "2 июн 2004 04:57:38",
       {12}},
      {"the damaged one just before the first",
       13,
       14,
       384,
       clock(7, 2, 18) - clock(4, 57, 38),
       "2 июн 2004 04:57:38",
       "2 июн 2004 07:02:18",
       {12}},
      {"one ordinary measurement",
       11,
       11,
       128,
       clock(4, 57, 38) - clock(4, 16, 29),
       "2 июн 2004 04:16:29",
       "2 июн 2004 04:57:38",
       {}},
      {"to the series' end after the damaged one",
       13,
       30,
       19 * 128,
       clock(24, 0, 0) - clock(4, 57, 38) + clock(0, 27, 58),
       "2 июн 2004 04:57:38",
       "3 июн 2004 00:27:58",
       {12}},
  };
  return cases;
}

}  // namespace rad::test
