#pragma once
// What a measurement file holds for the archive: its hash and every measurement of
// every series, decoded by the viewer's own core so that the numbers are the
// viewer's. Plain C++: no Qt.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/data/core/time_record.h"

namespace rad::archive {

// Why a measurement has no activity or a doubled interval (bits of `flags`).
inline constexpr uint32_t kFlagDamagedEnd = 1;  // its end record is no time, or the same second
inline constexpr uint32_t kFlagClockBack = 2;   // its end lies before the last good record
inline constexpr uint32_t kFlagDoubled = 4;     // measured from the last good record, over a damaged one
inline constexpr uint32_t kFlagNoSensitivity = 8;

inline constexpr int64_t kUnknownActivity = -1;

// A time stamp of the instrument's clock as read (year from decoding), written as the
// decimal digits YYYYMMDDhhmmss: it orders as time does for every real time, and it
// exists for damaged records too, so that those are recognised again.
int64_t stampCode(int year, int month, int day, int hour, int minute, int second);
// A code as the year and the record it was read from, and back.
void splitCode(int64_t code, int& year, viewer::data::TimeRecord& record);
int64_t recordCode(int year, const viewer::data::TimeRecord& record);
// Seconds since 2000-01-01 00:00:00 of the instrument's clock and back, for real times.
std::optional<int64_t> codeSeconds(int64_t code);
int64_t secondsCode(int64_t seconds);

struct MeasurementRow {
  uint16_t instrument = 0;
  uint16_t sensitivity = 0;
  uint16_t series = 0;       // the instrument's series number
  uint16_t seriesIndex = 0;  // 1-based within its series
  int64_t startCode = 0;     // record i-1 and record i as read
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

// SHA-256 as 64 lower-case hex digits (libsodium).
std::string sha256Hex(std::string_view bytes);

// 15 % of an activity, as the viewer shows it.
int64_t activityErrorOf(int64_t activity);

// "2004-03-14T08:30:00" for a code of a real time; the digits as read otherwise.
std::string codeText(int64_t code);
// Parses "YYYY-MM-DD", "YYYY-MM-DDThh:mm[:ss]" (also with a blank); nullopt when malformed.
std::optional<int64_t> parseTimeCode(std::string_view text);

}  // namespace rad::archive
