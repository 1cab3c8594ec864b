/*
 * Reads and writes calendar dates in two forms and decides whether an instrument's verification
 * covers the last day of measurement. Both parsers check the length and separators, take the
 * digits with digitsAt and leave the calendar test to `checked`, so they accept the same days.
 * VerificationTable::find supplies the record that verificationState compares with that day.
 */
#include "viewer/reports/core/verification.h"

#include <charconv>
#include <cstdio>

namespace rad::viewer::reports {

namespace {

// 2000 is a leap year, 1900 is not.
bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1 … 12, as it indexes the table; `checked` tests it first.
int daysIn(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leap(year) ? 29 : kDays[month - 1];
}

// Exactly `digits` decimal digits.
std::optional<int> digitsAt(std::string_view s, std::size_t at, std::size_t digits) {
  if (at + digits > s.size()) return std::nullopt;
  int v = 0;
  for (std::size_t i = at; i < at + digits; ++i) {
    // Signs and spaces are refused too, so "+3" is no day.
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

std::optional<CalendarDate> checked(std::optional<int> y, std::optional<int> m, std::optional<int> d) {
  if (!y || !m || !d || *y < 1900 || *y > 9999 || *m < 1 || *m > 12 || *d < 1 || *d > daysIn(*y, *m))
    return std::nullopt;
  return CalendarDate{*y, *m, *d};
}

}  // namespace

std::optional<CalendarDate> parseIsoDate(std::string_view s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
  return checked(digitsAt(s, 0, 4), digitsAt(s, 5, 2), digitsAt(s, 8, 2));
}

std::optional<CalendarDate> parseTypedDate(std::string_view s) {
  if (s.size() != 10 || s[2] != '.' || s[5] != '.') return std::nullopt;
  return checked(digitsAt(s, 6, 4), digitsAt(s, 3, 2), digitsAt(s, 0, 2));
}

// Zero padding keeps the ten characters parseIsoDate requires: 2027, 3, 5 gives "2027-03-05".
std::string isoDateText(const CalendarDate& d) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
  return buf;
}

std::string typedDateText(const CalendarDate& d) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", d.day, d.month, d.year);
  return buf;
}

CalendarDate dateOf(const measurement::TimeRecord& r, uint16_t year) { return {year, r.month, r.day}; }

// Returns a copy, which stays valid after a later set or erase.
std::optional<VerificationRecord> VerificationTable::find(uint16_t instrument) const {
  const auto it = records_.find(instrument);
  if (it == records_.end()) return std::nullopt;
  return it->second;
}

// Dates compare by year, then month, then day: with validUntil 13.03.2027, that day is Valid and
// 14.03.2027 is Expired.
VerificationState verificationState(const std::optional<VerificationRecord>& record, const CalendarDate& lastDay) {
  if (!record) return VerificationState::Missing;
  return lastDay <= record->validUntil ? VerificationState::Valid : VerificationState::Expired;
}

}  // namespace rad::viewer::reports
