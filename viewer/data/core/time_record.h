#pragma once
// One time stamp of the instrument's clock and the texts and calendar rules
// built on it. Plain C++: no Qt.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace rad {

struct TTimeRecord {
  uint8_t Month = 0;  // 1..12, 0 when the month code was invalid
  uint8_t Day = 0;
  uint8_t Hour = 0;
  uint8_t Minute = 0;
  uint8_t Second = 0;
  bool operator==(const TTimeRecord&) const = default;
};

// High nibble * 10 + low nibble, unchecked (0xA3 gives 103).
constexpr uint8_t BcdToByte(uint8_t b) { return static_cast<uint8_t>((b >> 4) * 10 + (b & 0x0F)); }

// Month from the low six bits of a record's byte 0; 0 for codes that name no month.
uint8_t MonthFromCode(uint8_t code);

// "янв" … "дек" for 1..12; any other month reads as kNoMonthText.
std::string_view MonthName(unsigned month);
inline constexpr std::string_view kNoMonthText = "???";

// " 5 мар 07:04:09" / "25 дек 23:59:00" (UTF-8).
std::string FormatRecordTime(const TTimeRecord& r);

bool IsGregorianLeap(int year);
int DaysInGregorianMonth(int year, int month);  // 0 for a month outside 1..12

// Seconds since 2000-01-01 00:00:00 of the record read in `year`, if that date and
// time exist (Gregorian calendar, hour < 24, minute and second < 60).
enum class DateTimeCheck { Ok, BadDate, BadTime };
DateTimeCheck CheckDateTime(int year, const TTimeRecord& r);
int64_t RecordSeconds(int year, const TTimeRecord& r);  // only valid after CheckDateTime == Ok

// Rounds num/den to the nearest integer, halves to even; den > 0.
int64_t RoundDivHalfEven(int64_t num, int64_t den);

// Decimal text of an integer.
std::string Dec(int64_t v);
// Two decimal digits with a leading zero below 10 (values of 100 and more in full).
std::string Two(int64_t v);

}  // namespace rad
