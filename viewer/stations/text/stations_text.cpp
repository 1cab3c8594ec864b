/*
 * Turns one instrument's status and the outcome of an archive read into the Russian strings the
 * window shows. Two kinds of time meet here: the computer's seconds go through localTime, while
 * the instrument's readings become civil fields without a zone shift. cellText picks the text by
 * column and takes its date for today from the input, not from the clock, so a row is worded for
 * the moment of its read. The functions keep no state between calls.
 */
#include "viewer/stations/text/stations_text.h"

#include <time.h>

#include <cmath>
#include <cstdio>

#include "measurement/calendar.h"
#include "stations/texts/station_texts.h"

namespace rad::viewer::stations {

namespace rs = rad::stations;

namespace {

// A negative second means none is wanted, so 0 still prints as ":00". 2 January 2027 at 20:41:03
// gives "02.01.27 20:41:03".
std::string dayAndTime(int year, int month, int day, int hour, int minute, int second = -1) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%02d %02d:%02d", day, month, year % 100, hour, minute);
  std::string out = buf;
  if (second >= 0) {
    std::snprintf(buf, sizeof buf, ":%02d", second);
    out += buf;
  }
  return out;
}

// localtime_r writes into the caller's struct, where localtime may share one static buffer between
// threads.
tm localTime(int64_t at) {
  const time_t t = static_cast<time_t>(at);
  tm local{};
  localtime_r(&t, &local);
  return local;
}

// The computer's own time, as the operator's clock on the wall shows it.
std::string computerTime(int64_t at, bool seconds = false) {
  const tm local = localTime(at);
  return dayAndTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                    seconds ? local.tm_sec : -1);
}

// The time alone when it is today's (`today` the computer's local date at now), else
// with its date. The instrument's clock keeps local time, no zone.
std::string shortTime(const measurement::CivilTime& c, const tm& today) {
  // tm counts years from 1900 and months from 0, so both are shifted before comparing.
  if (c.year == today.tm_year + 1900 && c.month == today.tm_mon + 1 && c.day == today.tm_mday) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d", c.hour, c.minute);
    return buf;
  }
  return dayAndTime(static_cast<int>(c.year), c.month, c.day, c.hour, c.minute);
}

// Brings a computer time into the form shortTime takes: tm_year 127 and tm_mon 0 become 2027 and
// 1.
measurement::CivilTime civilOf(const tm& t) {
  return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

std::string agoText(int64_t seconds) { return " (" + rs::durationText(seconds) + " назад)"; }

// The first letter in capitals: the titles begin with a lower-case Cyrillic one (two
// bytes in UTF-8, а…п at D0 B0…BF, р…я at D1 80…8F).
std::string capitalised(std::string t) {
  if (t.size() < 2) return t;
  // Unsigned, since a plain char may be negative and would then never equal 0xD0. а (D0 B0)
  // becomes А (D0 90); с (D1 81) changes its lead byte too and becomes С (D0 A1). Other first
  // characters stay as they are.
  auto c0 = static_cast<unsigned char>(t[0]), c1 = static_cast<unsigned char>(t[1]);
  if (c0 == 0xD0 && c1 >= 0xB0 && c1 <= 0xBF)
    c1 -= 0x20;
  else if (c0 == 0xD1 && c1 >= 0x80 && c1 <= 0x8F)
    c0 = 0xD0, c1 += 0x20;
  t[0] = static_cast<char>(c0);
  t[1] = static_cast<char>(c1);
  return t;
}

std::string driftText(double v) {
  char b[32];
  if (std::fabs(v) < 0.05) v = 0;  // no "-0,0"
  // A drift other than zero always carries its sign: 0.3 gives "+0,3", -1.26 gives "-1,3", and
  // 0.04, zeroed above, gives "0,0".
  std::snprintf(b, sizeof b, v == 0 ? "%.1f" : "%+.1f", v);
  std::string t = b;
  for (char& c : t)
    if (c == '.') c = ',';
  return t;
}

}  // namespace

std::string columnTitle(ColumnId column) {
  std::string t = capitalised(rs::statusColumnTitle(column));
  // The means break before their unit, the others after their first word.
  const std::size_t at = column == ColumnId::DayMean || column == ColumnId::MonthMean ? t.rfind(' ') : t.find(' ');
  // The break replaces the space itself; a title of one word stays on one line.
  if (at != std::string::npos) t[at] = '\n';
  return t;
}

std::string cellText(const rs::InstrumentStatus& s, ColumnId column, const rs::StatusInput& input) {
  const tm today = localTime(input.now);
  switch (column) {
    case ColumnId::Instrument: return std::to_string(s.instrument);
    case ColumnId::Station: return s.station.value_or("");
    case ColumnId::Status: return rs::stateText(s.state);
    case ColumnId::LastAttempt:
      return s.lastAttempt
                 ? shortTime(civilOf(localTime(s.lastAttempt->at)), today) + agoText(s.lastAttemptAgeS.value_or(0))
                 : "";
    case ColumnId::Result:
      return s.lastAttempt ? rs::attemptResultText(s.lastAttempt->result, s.lastAttempt->exitStatus) : "";
    // These seconds already count in the instrument's local time; passing them through localTime
    // would shift them by the zone.
    case ColumnId::LastMeasurement:
      // How long ago is the next column's.
      return s.lastEndS ? shortTime(measurement::fromSeconds(*s.lastEndS), today) : "";
    // An offset of 0 prints as "0"; a blank cell means there is none.
    case ColumnId::Offset: return s.clock.offsetS ? std::to_string(*s.clock.offsetS) : "";
    case ColumnId::Drift: return s.clock.driftSPerDay ? driftText(*s.clock.driftSPerDay) : "";
    case ColumnId::SinceLast: return s.gaps.sinceLastS ? rs::durationText(*s.gaps.sinceLastS) : "";
    case ColumnId::Conflicts: return std::to_string(s.conflicts) + " (" + std::to_string(s.newConflicts) + ")";
    case ColumnId::DayMean: return rs::meanVerdictsText(s.day, rs::MeanLayout::Cell);
    case ColumnId::MonthMean: return rs::meanVerdictsText(s.month, rs::MeanLayout::Cell);
    case ColumnId::Reasons: {
      std::string out;
      // The separator goes before each reason but the first, so none trails.
      for (const rs::Reason r : s.reasons) out += (out.empty() ? "" : "; ") + rs::reasonText(r, s, input.thresholds);
      return out;
    }
  }
  // Reached by a value outside the cases. Without a default there, a compiler that checks enum
  // switches can report a column left out.
  return {};
}

std::string readText(const std::string& where, int64_t readAt, std::size_t rows) {
  return "Архив: " + where + "; обновлено " + computerTime(readAt, true) + " (строк: " + std::to_string(rows) + ").";
}

// The error goes in as it stands, so it has to bring its own full stop before the second sentence.
std::string failedText(const std::string& error, int64_t shownAt) {
  std::string text = "Сводка не обновлена. " + error;
  if (shownAt > 0) text += " В таблице — данные на " + computerTime(shownAt, true) + ".";
  return text;
}

}  // namespace rad::viewer::stations
