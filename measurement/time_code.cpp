/*
 * Packs a time stamp into one decimal number and takes it apart again by dividing by 100. Text and
 * seconds are both reached through that number: parseTimeCode builds a code and has codeSeconds
 * confirm that it names a real time, while splitCode and codeText accept damaged stamps unchecked.
 */
#include "measurement/time_code.h"

#include <charconv>
#include <cstdio>

#include "measurement/calendar.h"

namespace rad::measurement {

int64_t stampCode(int year, int month, int day, int hour, int minute, int second) {
  // 2004-03-14 08:30:00 becomes 20040314083000. Starting from int64_t keeps the whole chain in 64
  // bits, as these digits overflow an int. Each field after the year has two digits, so only
  // values 0..99 come back unchanged from fieldsOf.
  return ((((int64_t{year} * 100 + month) * 100 + day) * 100 + hour) * 100 + minute) * 100 + second;
}

namespace {
struct Fields {
  int year, month, day, hour, minute, second;
};
Fields fieldsOf(int64_t code) {
  Fields f{};
  f.second = static_cast<int>(code % 100);
  code /= 100;
  f.minute = static_cast<int>(code % 100);
  code /= 100;
  f.hour = static_cast<int>(code % 100);
  code /= 100;
  f.day = static_cast<int>(code % 100);
  code /= 100;
  f.month = static_cast<int>(code % 100);
  f.year = static_cast<int>(code / 100);
  return f;
}
TimeRecord recordOf(const Fields& f) {
  return TimeRecord{static_cast<uint8_t>(f.month), static_cast<uint8_t>(f.day), static_cast<uint8_t>(f.hour),
                    static_cast<uint8_t>(f.minute), static_cast<uint8_t>(f.second)};
}
}  // namespace

void splitCode(int64_t code, int& year, TimeRecord& record) {
  const Fields f = fieldsOf(code);
  year = f.year;
  record = recordOf(f);
}

int64_t recordCode(int year, const TimeRecord& r) {
  return stampCode(year, r.month, r.day, r.hour, r.minute, r.second);
}

std::optional<int64_t> codeSeconds(int64_t code) {
  // The remainders of a negative code would be negative too, and recordOf would wrap them into
  // uint8_t.
  if (code < 0) return std::nullopt;
  const Fields f = fieldsOf(code);
  if (f.year < 1900 || f.year > 9999 || f.month > 99 || f.day > 99) return std::nullopt;
  const TimeRecord r = recordOf(f);
  // recordSeconds may only be called once this check returns Ok.
  if (checkDateTime(f.year, r) != DateTimeCheck::Ok) return std::nullopt;
  return recordSeconds(f.year, r);
}

int64_t secondsCode(int64_t seconds) {
  const CivilTime t = fromSeconds(seconds);
  return stampCode(static_cast<int>(t.year), t.month, t.day, t.hour, t.minute, t.second);
}

std::string codeText(int64_t code) {
  const Fields f = fieldsOf(code);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", f.year, f.month, f.day, f.hour, f.minute, f.second);
  return buf;
}

std::optional<int64_t> parseTimeCode(std::string_view text) {
  // Parts absent from the text keep these values, so a date alone means midnight.
  int v[6] = {0, 1, 1, 0, 0, 0};
  const char seps[] = {'-', '-', 'T', ':', ':'};
  std::size_t p = 0;
  int parts = 0;
  for (; parts < 6; ++parts) {
    if (parts > 0) {
      if (p == text.size()) break;
      const char sep = text[p];
      if (!(sep == seps[parts - 1] || (parts == 3 && sep == ' '))) return std::nullopt;
      ++p;
    }
    const std::size_t width = parts == 0 ? 4 : 2;
    if (p + width > text.size()) return std::nullopt;
    auto [end, ec] = std::from_chars(text.data() + p, text.data() + p + width, v[parts]);
    if (ec != std::errc() || end != text.data() + p + width) return std::nullopt;
    p += width;
  }
  // Only three, five or six parts pass: a date, or a date with at least hour and minute. "2004-03"
  // and "2004-03-14T08" are refused, as is text left over after the seconds.
  if (p != text.size() || parts == 1 || parts == 2 || parts == 4) return std::nullopt;
  const int64_t code = stampCode(v[0], v[1], v[2], v[3], v[4], v[5]);
  // Well-formed text can still name no real time, such as 2023-02-29.
  if (!codeSeconds(code)) return std::nullopt;
  return code;
}

}  // namespace rad::measurement
