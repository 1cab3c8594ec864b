#pragma once
// The series of the graph benchmarks and of the side-by-side with gnuplot, built in
// memory: steps of about five minutes, activities 50 … 949.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include <string>
#include <vector>

#include "measurement/calendar.h"
#include "measurement/decode.h"
#include "measurement/history.h"

namespace rad::bench {

inline void fillSynthetic(rad::measurement::DecodedSeries& s, int n) {
  s.resize(static_cast<std::size_t>(n));
  s.year = 2005;
  std::fill(s.records.begin(), s.records.end(), rad::measurement::TimeRecord{3, 10, 8, 0, 0});
  std::fill(s.recordYear.begin(), s.recordYear.end(), uint16_t{2005});
  for (std::size_t i = 1; i <= std::size_t(n); ++i) {
    s.elapsedSec[i] = s.elapsedSec[i - 1] + 300 + static_cast<int64_t>(i % 7) * 10;
    s.activity[i] = 50 + static_cast<int64_t>((i * 7919) % 900);
    s.activityKnown[i] = true;
    s.maxActivity = std::max(s.maxActivity, s.activity[i]);
  }
}

// A station's history of n hourly measurements: a new series every 500, a day's gap
// every 2000 and a conflicting copy every 1000, as the archive gives them.
inline rad::measurement::DecodedSeries syntheticHistory(int n) {
  using rad::measurement::TimeRecord;
  std::vector<rad::measurement::HistoryMeasurement> ms;
  ms.reserve(static_cast<std::size_t>(n) + static_cast<std::size_t>(n) / 1000);
  int year = 2005, month = 1, day = 1, hour = 0;
  auto advance = [&](int hours) {
    for (hour += hours; hour >= 24; hour -= 24)
      if (++day > rad::measurement::daysInMonth(year, month)) {
        day = 1;
        if (++month == 13) month = 1, ++year;
      }
  };
  auto now = [&] {
    return TimeRecord{static_cast<uint8_t>(month), static_cast<uint8_t>(day), static_cast<uint8_t>(hour), 0, 0};
  };
  for (int i = 0; i < n; ++i) {
    if (i > 0 && i % 2000 == 0) advance(24);
    rad::measurement::HistoryMeasurement m;
    m.startYear = year;
    m.start = now();
    advance(1);
    m.endYear = year;
    m.end = now();
    m.activity = 50 + static_cast<int64_t>((std::size_t(i) * 7919) % 900);
    m.sensitivity = 1000;
    m.series = static_cast<uint16_t>(1 + i / 500);
    m.seriesIndex = static_cast<uint16_t>(1 + i % 500);
    m.source = "s" + std::to_string(m.series) + ".rad";
    ms.push_back(m);
    if (i % 1000 == 999) {
      ms.back().conflict = true;
      ms.push_back(ms.back());
      ms.back().activity += 100;
    }
  }
  return rad::measurement::historySeries(ms, "Прибор 1");
}

}  // namespace rad::bench
