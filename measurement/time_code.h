#pragma once
// A time stamp of the instrument's clock as read (year from decoding), written as the
// decimal digits YYYYMMDDhhmmss: it orders as time does for every real time, and it
// exists for damaged records too, so that those are recognised again. The archive
// keeps its measurements by these codes. Plain C++: no Qt.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "measurement/time_record.h"

namespace rad::measurement {

int64_t stampCode(int year, int month, int day, int hour, int minute, int second);
// A code as the year and the record it was read from, and back.
void splitCode(int64_t code, int& year, TimeRecord& record);
int64_t recordCode(int year, const TimeRecord& record);
// Seconds since 2000-01-01 00:00:00 of the instrument's clock and back, for real times.
std::optional<int64_t> codeSeconds(int64_t code);
int64_t secondsCode(int64_t seconds);

// "2004-03-14T08:30:00" for a code of a real time; the digits as read otherwise.
std::string codeText(int64_t code);
// Parses "YYYY-MM-DD", "YYYY-MM-DDThh:mm[:ss]" (also with a blank); nullopt when malformed.
std::optional<int64_t> parseTimeCode(std::string_view text);

}  // namespace rad::measurement
