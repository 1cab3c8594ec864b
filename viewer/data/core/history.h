#pragma once
// An instrument's measurements over a period, from the archive, as one series.
// Plain C++: no Qt.
#include <cstdint>
#include <string>
#include <vector>

#include "viewer/data/core/decode.h"
#include "viewer/data/core/time_record.h"

namespace rad::viewer::data {

struct HistoryMeasurement {
  int startYear = 0;
  TimeRecord start;  // the interval as read (year + record)
  int endYear = 0;
  TimeRecord end;
  int64_t activity = -1;  // Bq/m³; -1 = no activity
  uint16_t sensitivity = 0, series = 0, seriesIndex = 0;
  std::string source;  // the file it came from (name only)
  bool conflict = false;
};

DecodedSeries historySeries(const std::vector<HistoryMeasurement>& ms, const std::string& title);

}  // namespace rad::viewer::data
