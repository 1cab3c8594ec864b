/*
 * Writes clock records as text without validating them. Both formatRecordTime overloads share
 * recordTime, where a null year means none is written.
 */
#include "viewer/data/text/time_text.h"

#include <array>

#include "files/printable_name.h"

namespace rad::viewer::data {

namespace {
constexpr std::array<std::string_view, 12> kMonthNames = {"янв", "фев", "мар", "апр", "май", "июн",
                                                          "июл", "авг", "сен", "окт", "ноя", "дек"};
}  // namespace

std::string_view monthName(unsigned month) {
  // The bounds check also protects the array index: month 0 would otherwise wrap around to a huge
  // unsigned value.
  if (month >= 1 && month <= 12) return kMonthNames[month - 1];
  return kNoMonthText;
}

namespace {
std::string recordTime(const measurement::TimeRecord& r, const int* year) {
  std::string s;
  s.reserve(30);
  // A space stands in for the missing tens digit, keeping one- and two-digit days equally wide.
  if (r.day < 10) s += ' ';
  s += measurement::decimal(r.day);
  s += ' ';
  s += monthName(r.month);
  s += ' ';
  if (year) {
    s += measurement::decimal(*year);
    s += ' ';
  }
  s += files::zeroPadded(r.hour, 2);
  s += ':';
  s += files::zeroPadded(r.minute, 2);
  s += ':';
  s += files::zeroPadded(r.second, 2);
  return s;
}
}  // namespace

std::string formatRecordTime(const measurement::TimeRecord& r) { return recordTime(r, nullptr); }

// The address of the parameter is enough, as recordTime uses it only during the call.
std::string formatRecordTime(const measurement::TimeRecord& r, int year) { return recordTime(r, &year); }

}  // namespace rad::viewer::data
