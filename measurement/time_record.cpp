/*
 * Decodes the month code, tests whether a record names a real date and time, and turns it into
 * seconds through the calendar functions.
 */
#include "measurement/time_record.h"

#include "measurement/calendar.h"

namespace rad::measurement {

uint8_t monthFromCode(uint8_t code) {
  code &= 0x3F;
  if (code >= 0x01 && code <= 0x09) return code;
  // 0x12 is 18, and 18 - 6 = 12. Codes 0x0A to 0x0F fall through to 0.
  if (code >= 0x10 && code <= 0x12) return static_cast<uint8_t>(code - 6);
  return 0;
}

std::string decimal(int64_t v) { return std::to_string(v); }

DateTimeCheck checkDateTime(int year, const TimeRecord& r) {
  // The month is tested before daysInMonth uses it, and a record with both date and time wrong
  // reports BadDate.
  if (r.month < 1 || r.month > 12 || r.day < 1 || r.day > daysInMonth(year, r.month)) return DateTimeCheck::BadDate;
  if (r.hour >= 24 || r.minute >= 60 || r.second >= 60) return DateTimeCheck::BadTime;
  return DateTimeCheck::Ok;
}

int64_t recordSeconds(int year, const TimeRecord& r) {
  return toSeconds({year, r.month, r.day, r.hour, r.minute, r.second});
}

int64_t roundDivHalfEven(int64_t num, int64_t den) {
  int64_t q = num / den;
  int64_t rem = num % den;
  if (rem < 0) {  // floor division
    rem += den;
    --q;
  }
  const int64_t twice = 2 * rem;
  // With the remainder made non-negative, -5/2 gives q = -3 and rem = 1: a tie with q odd, so the
  // result is -2.
  if (twice > den || (twice == den && (q & 1))) ++q;
  return q;
}

}  // namespace rad::measurement
