/*
 * Turns raw clock fields into text and into seconds, using its own calendar arithmetic and no
 * system time functions. A caller first passes a record through checkDateTime and only then
 * through recordSeconds, which does no checks; the difference of two such results is an elapsed
 * time.
 */
#include "viewer/data/core/time_record.h"

#include "files/printable_name.h"

namespace rad::viewer::data {

namespace {
constexpr std::array<std::string_view, 12> kMonthNames = {"янв", "фев", "мар", "апр", "май", "июн",
                                                          "июл", "авг", "сен", "окт", "ноя", "дек"};

// Days from 2000-01-01 to y-m-d (proleptic Gregorian).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day last: 29 February 2004 is day 365,
  // counted from 0, of year 2003.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // The two constants move day 0 first to 1970-01-01 and then to 2000-01-01.
  return era * 146097 + static_cast<int64_t>(doe) - 719468 - 10957;
}
}  // namespace

uint8_t monthFromCode(uint8_t code) {
  // The top two bits are not part of the month: 0xC3 gives 3, and 0x12 gives 18 - 6 = 12.
  code &= 0x3F;
  if (code >= 0x01 && code <= 0x09) return code;
  if (code >= 0x10 && code <= 0x12) return static_cast<uint8_t>(code - 6);
  return 0;
}

std::string_view monthName(unsigned month) {
  if (month >= 1 && month <= 12) return kMonthNames[month - 1];
  return kNoMonthText;
}

std::string decimal(int64_t v) { return std::to_string(v); }

std::string formatRecordTime(const TimeRecord& r) {
  std::string s;
  s.reserve(24);
  if (r.day < 10) s += ' ';
  s += decimal(r.day);
  s += ' ';
  s += monthName(r.month);
  s += ' ';
  s += files::zeroPadded(r.hour, 2);
  s += ':';
  s += files::zeroPadded(r.minute, 2);
  s += ':';
  s += files::zeroPadded(r.second, 2);
  return s;
}

bool isGregorianLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInGregorianMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  if (month == 2 && isGregorianLeap(year)) return 29;
  return kDays[month - 1];
}

DateTimeCheck checkDateTime(int year, const TimeRecord& r) {
  if (r.month < 1 || r.month > 12 || r.day < 1 || r.day > daysInGregorianMonth(year, r.month))
    return DateTimeCheck::BadDate;
  if (r.hour >= 24 || r.minute >= 60 || r.second >= 60) return DateTimeCheck::BadTime;
  return DateTimeCheck::Ok;
}

int64_t recordSeconds(int year, const TimeRecord& r) {
  return daysFromCivil(year, r.month, r.day) * 86400 + r.hour * 3600 + r.minute * 60 + r.second;
}

// Equal halves go to the even neighbour: 5 / 2 gives 2, 7 / 2 gives 4 and -5 / 2 gives -2.
int64_t roundDivHalfEven(int64_t num, int64_t den) {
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

}  // namespace rad::viewer::data
