#pragma once
// What a measurement file holds for the archive: its hash and every measurement of
// every series, decoded by the decoder the viewer shows them with, so that the numbers
// are the viewer's. Plain C++: no Qt.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rad::measurement {

// Why a measurement has no activity or a doubled interval (bits of `flags`).
inline constexpr uint32_t kFlagDamagedEnd = 1;  // its end record is no time, or the same second
inline constexpr uint32_t kFlagClockBack = 2;   // its end lies before the last good record
inline constexpr uint32_t kFlagDoubled = 4;     // measured from the last good record, over a damaged one
inline constexpr uint32_t kFlagNoSensitivity = 8;

inline constexpr int64_t kUnknownActivity = -1;

struct MeasurementRow {
  uint16_t instrument = 0;
  uint16_t sensitivity = 0;
  uint16_t series = 0;       // the instrument's series number
  uint16_t seriesIndex = 0;  // 1-based within its series
  int64_t startCode = 0;     // record i-1 and record i as read, as time codes (time_code.h)
  int64_t endCode = 0;
  // The interval measured (seconds since 2000), only where its end is a real time
  // after the last good record.
  std::optional<int64_t> startS, endS;
  int64_t exposureS = 0;
  int64_t activity = kUnknownActivity;  // Bq/m³
  uint32_t flags = 0;
};

struct FileMeasurements {
  uint16_t instrument = 0;
  uint16_t sensitivity = 0;
  int series = 0;  // blocks in the file
  int seriesWithoutMeasurements = 0;
  int damaged = 0;  // measurements with kFlagDamagedEnd or kFlagClockBack
  std::vector<MeasurementRow> rows;
};

FileMeasurements measurementsOf(std::string_view bytes);

}  // namespace rad::measurement
