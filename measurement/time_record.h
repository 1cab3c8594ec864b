#pragma once
// One time stamp of the instrument's clock and the calendar rules built on it.
// Plain C++: no Qt.
#include <cstdint>
#include <string>

namespace rad::measurement {

struct TimeRecord {
  uint8_t month = 0;  // 1..12, 0 when the month code was invalid
  uint8_t day = 0;
  uint8_t hour = 0;
  uint8_t minute = 0;
  uint8_t second = 0;
  bool operator==(const TimeRecord&) const = default;
};

// High nibble * 10 + low nibble, unchecked (0xA3 gives 103).
constexpr uint8_t bcdToByte(uint8_t b) { return static_cast<uint8_t>((b >> 4) * 10 + (b & 0x0F)); }

// Month from the low six bits of a record's byte 0; 0 for codes that name no month.
uint8_t monthFromCode(uint8_t code);

// Seconds since 2000-01-01 00:00:00 of the record read in `year`, if that date and
// time exist (Gregorian calendar, hour < 24, minute and second < 60).
enum class DateTimeCheck { Ok, BadDate, BadTime };
DateTimeCheck checkDateTime(int year, const TimeRecord& r);
int64_t recordSeconds(int year, const TimeRecord& r);  // only valid after checkDateTime == Ok

// Rounds num/den to the nearest integer, halves to even; den > 0.
int64_t roundDivHalfEven(int64_t num, int64_t den);

// Decimal text of an integer.
std::string decimal(int64_t v);

}  // namespace rad::measurement
