#include "viewer/stations/text/stations_text.h"

#include <time.h>

#include <cstdio>

#include "measurement/calendar.h"
#include "stations/texts/station_texts.h"
#include "viewer/reports/text/stats_text.h"

namespace rad::viewer::stations {

namespace rs = rad::stations;

namespace {

std::string dayAndTime(int year, int month, int day, int hour, int minute, int second = -1) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d", day, month, year, hour, minute);
  std::string out = buf;
  if (second >= 0) {
    std::snprintf(buf, sizeof buf, ":%02d", second);
    out += buf;
  }
  return out;
}

// The computer's own time, as the operator's clock on the wall shows it.
std::string computerTime(int64_t at, bool seconds = false) {
  const time_t t = static_cast<time_t>(at);
  tm local{};
  localtime_r(&t, &local);
  return dayAndTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                    seconds ? local.tm_sec : -1);
}

// The instrument's clock, which keeps no zone.
std::string instrumentTime(int64_t seconds) {
  const measurement::CivilTime c = measurement::fromSeconds(seconds);
  return dayAndTime(static_cast<int>(c.year), c.month, c.day, c.hour, c.minute);
}

std::string agoText(int64_t seconds) { return " (" + rs::durationText(seconds) + " назад)"; }

// "78 ± 12: соответствует / не определено", a verdict for each level.
std::string meanText(const rs::MeanFigures& m) {
  if (!m.known) return {};
  std::string out = reports::resultText(m.mean, m.expanded);
  for (std::size_t i = 0; i < m.verdicts.size(); ++i)
    out += (i ? " / " : ": ") + reports::verdictText(m.verdicts[i].verdict);
  return out;
}

std::string driftText(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%+.1f", v);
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
    case ColumnId::LastAttempt: return "Последняя загрузка";
    case ColumnId::Result: return "Результат";
    case ColumnId::LastMeasurement: return "Последнее измерение";
    case ColumnId::Offset: return "Смещение часов, с";
    case ColumnId::Drift: return "Уход, с/сут";
    case ColumnId::SinceLast: return "Промежуток до сих пор";
    case ColumnId::Conflicts: return "Конфликты (новые)";
    case ColumnId::DayMean: return "Среднее 24 ч, Бк/м³";
    case ColumnId::MonthMean: return "Среднее 30 сут, Бк/м³";
    case ColumnId::Reasons: return "Причины";
  }
  return {};
}

std::string cellText(const rs::InstrumentStatus& s, ColumnId column, const rs::StatusThresholds& thresholds) {
  switch (column) {
    case ColumnId::Instrument: return std::to_string(s.instrument);
    case ColumnId::Station: return s.station.value_or("");
    case ColumnId::Status: return rs::stateText(s.state);
    case ColumnId::LastAttempt:
      return s.lastAttempt ? computerTime(s.lastAttempt->at) + agoText(s.lastAttemptAgeS.value_or(0)) : "";
    case ColumnId::Result:
      return s.lastAttempt ? rs::attemptResultText(s.lastAttempt->result, s.lastAttempt->exitStatus) : "";
    case ColumnId::LastMeasurement:
      return s.lastEndS ? instrumentTime(*s.lastEndS) + agoText(s.lastEndAgeS.value_or(0)) : "";
    case ColumnId::Offset: return s.clock.offsetS ? std::to_string(*s.clock.offsetS) : "";
    case ColumnId::Drift: return s.clock.driftSPerDay ? driftText(*s.clock.driftSPerDay) : "";
    case ColumnId::SinceLast: return s.gaps.sinceLastS ? rs::durationText(*s.gaps.sinceLastS) : "";
    case ColumnId::Conflicts: return std::to_string(s.conflicts) + " (" + std::to_string(s.newConflicts) + ")";
    case ColumnId::DayMean: return meanText(s.day);
    case ColumnId::MonthMean: return meanText(s.month);
    case ColumnId::Reasons: {
      std::string out;
      for (const rs::Reason r : s.reasons) out += (out.empty() ? "" : "; ") + rs::reasonText(r, s, thresholds);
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
