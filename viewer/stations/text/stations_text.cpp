#include "viewer/stations/text/stations_text.h"

#include <time.h>

#include <cmath>
#include <cstdio>

#include "measurement/calendar.h"
#include "stations/texts/station_texts.h"
#include "viewer/reports/text/stats_text.h"

namespace rad::viewer::stations {

namespace rs = rad::stations;

namespace {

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
  if (c.year == today.tm_year + 1900 && c.month == today.tm_mon + 1 && c.day == today.tm_mday) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d", c.hour, c.minute);
    return buf;
  }
  return dayAndTime(static_cast<int>(c.year), c.month, c.day, c.hour, c.minute);
}

measurement::CivilTime civilOf(const tm& t) {
  return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

std::string agoText(int64_t seconds) { return " (" + rs::durationText(seconds) + " назад)"; }

// "78 ± 12:", and under it "соответствует / не определено", a verdict for each level.
std::string meanText(const rs::MeanFigures& m) {
  if (!m.known) return {};
  std::string out = reports::resultText(m.mean, m.expanded);
  for (std::size_t i = 0; i < m.verdicts.size(); ++i)
    out += (i ? " / " : ":\n") + reports::verdictText(m.verdicts[i].verdict);
  return out;
}

std::string driftText(double v) {
  char b[32];
  if (std::fabs(v) < 0.05) v = 0;  // no "-0,0"
  std::snprintf(b, sizeof b, v == 0 ? "%.1f" : "%+.1f", v);
  std::string t = b;
  for (char& c : t)
    if (c == '.') c = ',';
  return t;
}

}  // namespace

std::string columnTitle(ColumnId column) {
  switch (column) {
    case ColumnId::Instrument: return "Прибор";
    case ColumnId::Station: return "Станция";
    case ColumnId::Status: return "Состояние";
    case ColumnId::LastAttempt: return "Последняя\nзагрузка";
    case ColumnId::Result: return "Результат";
    case ColumnId::LastMeasurement: return "Последнее\nизмерение";
    case ColumnId::Offset: return "Смещение\nчасов, с";
    case ColumnId::Drift: return "Уход,\nс/сут";
    case ColumnId::SinceLast: return "Промежуток\nдо сих пор";
    case ColumnId::Conflicts: return "Конфликты\n(новые)";
    case ColumnId::DayMean: return "Среднее 24 ч,\nБк/м³";
    case ColumnId::MonthMean: return "Среднее 30 сут,\nБк/м³";
    case ColumnId::Reasons: return "Причины";
  }
  return {};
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
    case ColumnId::LastMeasurement:
      // How long ago is the next column's.
      return s.lastEndS ? shortTime(measurement::fromSeconds(*s.lastEndS), today) : "";
    case ColumnId::Offset: return s.clock.offsetS ? std::to_string(*s.clock.offsetS) : "";
    case ColumnId::Drift: return s.clock.driftSPerDay ? driftText(*s.clock.driftSPerDay) : "";
    case ColumnId::SinceLast: return s.gaps.sinceLastS ? rs::durationText(*s.gaps.sinceLastS) : "";
    case ColumnId::Conflicts: return std::to_string(s.conflicts) + " (" + std::to_string(s.newConflicts) + ")";
    case ColumnId::DayMean: return meanText(s.day);
    case ColumnId::MonthMean: return meanText(s.month);
    case ColumnId::Reasons: {
      std::string out;
      for (const rs::Reason r : s.reasons) out += (out.empty() ? "" : "; ") + rs::reasonText(r, s, input.thresholds);
      return out;
    }
  }
  return {};
}

std::string readText(const std::string& where, int64_t readAt, std::size_t rows) {
  return "Архив: " + where + "; обновлено " + computerTime(readAt, true) + " (строк: " + std::to_string(rows) + ").";
}

std::string failedText(const std::string& error, int64_t shownAt) {
  std::string text = "Сводка не обновлена. " + error;
  if (shownAt > 0) text += " В таблице — данные на " + computerTime(shownAt, true) + ".";
  return text;
}

}  // namespace rad::viewer::stations
