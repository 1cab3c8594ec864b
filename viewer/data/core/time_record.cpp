#include "time_record.h"

namespace rad {

namespace {
constexpr std::array<std::string_view, 12> kMonthNames = {
    "янв", "фев", "мар", "апр", "май", "июн", "июл", "авг", "сен", "окт", "ноя", "дек"};

// Days from 2000-01-01 to y-m-d (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468 - 10957;
}
}  // namespace

uint8_t MonthFromCode(uint8_t code) {
  code &= 0x3F;
  if (code >= 0x01 && code <= 0x09) return code;
  if (code >= 0x10 && code <= 0x12) return static_cast<uint8_t>(code - 6);
  return 0;
}

std::string_view MonthName(unsigned month) {
  if (month >= 1 && month <= 12) return kMonthNames[month - 1];
  return kNoMonthText;
}

std::string Dec(int64_t v) { return std::to_string(v); }

std::string Two(int64_t v) { return v < 10 && v >= 0 ? "0" + Dec(v) : Dec(v); }

std::string FormatRecordTime(const TTimeRecord& r) {
  std::string s;
  s.reserve(24);
  if (r.Day < 10) s += ' ';
  s += Dec(r.Day);
  s += ' ';
  s += MonthName(r.Month);
  s += ' ';
  s += Two(r.Hour);
  s += ':';
  s += Two(r.Minute);
  s += ':';
  s += Two(r.Second);
  return s;
}

bool IsGregorianLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInGregorianMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  if (month == 2 && IsGregorianLeap(year)) return 29;
  return kDays[month - 1];
}

DateTimeCheck CheckDateTime(int year, const TTimeRecord& r) {
  if (r.Month < 1 || r.Month > 12 || r.Day < 1 || r.Day > DaysInGregorianMonth(year, r.Month))
    return DateTimeCheck::BadDate;
  if (r.Hour >= 24 || r.Minute >= 60 || r.Second >= 60) return DateTimeCheck::BadTime;
  return DateTimeCheck::Ok;
}

int64_t RecordSeconds(int year, const TTimeRecord& r) {
  return DaysFromCivil(year, r.Month, r.Day) * 86400 + r.Hour * 3600 + r.Minute * 60 + r.Second;
}

int64_t RoundDivHalfEven(int64_t num, int64_t den) {
  int64_t q = num / den;
  int64_t rem = num % den;
  if (rem < 0) {  // floor division
    rem += den;
    --q;
  }
  const int64_t twice = 2 * rem;
  if (twice > den || (twice == den && (q & 1))) ++q;
  return q;
}

}  // namespace rad
