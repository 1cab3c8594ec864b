#include "viewer/stations/text/stations_text.h"

#include <time.h>

#include <cmath>
#include <cstdio>

#include "viewer/reports/text/stats_text.h"

namespace rad::viewer::stations {

namespace rs = rad::stations;
using rad::archive::DownloadAttempt;

namespace {

// The computer's own time, as the operator's clock on the wall shows it.
std::string localTimeText(int64_t at, bool seconds) {
  const time_t t = static_cast<time_t>(at);
  tm local{};
  localtime_r(&t, &local);
  char buf[48];
  if (seconds)
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d:%02d", local.tm_mday, local.tm_mon + 1,
                  local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
  else
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d", local.tm_mday, local.tm_mon + 1, local.tm_year + 1900,
                  local.tm_hour, local.tm_min);
  return buf;
}

// Two units at most: "45 мин", "3 ч 10 мин", "2 сут 3 ч", "200 сут".
std::string durationText(int64_t s) {
  if (s < 0) s = 0;
  const int64_t days = s / 86400, hours = s % 86400 / 3600, minutes = s % 3600 / 60;
  if (days >= 10) return std::to_string(days) + " сут";
  if (days > 0) return std::to_string(days) + " сут" + (hours ? " " + std::to_string(hours) + " ч" : "");
  if (hours > 0) return std::to_string(hours) + " ч" + (minutes ? " " + std::to_string(minutes) + " мин" : "");
  return std::to_string(minutes) + " мин";
}

std::string signedText(double v, int decimals) {
  std::string t = reports::fixedText(std::fabs(v), decimals);
  if (v > 0) return "+" + t;
  if (v < 0 && t.find_first_not_of("0,") != std::string::npos) return "−" + t;
  return t;
}

std::string resultWord(const rs::AttemptFigures& a) {
  switch (a.result) {
    case DownloadAttempt::Result::NewData: return "новые данные";
    case DownloadAttempt::Result::NothingNew: return "ничего нового";
    case DownloadAttempt::Result::Incomplete: return "неполная";
    case DownloadAttempt::Result::Failed: return "сбой, код " + std::to_string(a.exitStatus);
  }
  return {};
}

std::string meanText(const rs::MeanFigures& m) {
  if (!m.known) return {};
  return reports::resultText(m.mean, m.expanded);
}

// "≤100: соответствует; ≤200: не определено", the levels in their input's order.
std::string verdictsText(const rs::MeanFigures& m) {
  if (!m.known) return {};
  std::string out;
  for (const reports::LevelVerdict& v : m.verdicts) {
    if (!out.empty()) out += "; ";
    out += reports::fixedText(v.level.value, 0) + ": " + reports::verdictText(v.verdict);
  }
  return out;
}

std::string reasonWord(rs::Reason r) {
  switch (r) {
    case rs::Reason::Silent: return "нет связи";
    case rs::Reason::FailedRun: return "сбои загрузки";
    case rs::Reason::LevelExceeded: return "уровень превышен";
    case rs::Reason::Idle: return "нет новых данных";
    case rs::Reason::MeasurementsOld: return "измерения устарели";
    case rs::Reason::ClockOffset: return "часы сбиты";
    case rs::Reason::ClockDrift: return "часы уходят";
    case rs::Reason::Gap: return "пропуск";
    case rs::Reason::NewConflicts: return "новые конфликты";
    case rs::Reason::LevelUndetermined: return "уровень не определён";
  }
  return {};
}

}  // namespace

std::string columnTitle(ColumnId column) {
  switch (column) {
    case ColumnId::Status: return "Состояние";
    case ColumnId::Instrument: return "Прибор";
    case ColumnId::Station: return "Станция";
    case ColumnId::Contact: return "Последняя связь";
    case ColumnId::Result: return "Результат";
    case ColumnId::ContactAge: return "Связь назад";
    case ColumnId::FailedInARow: return "Сбоев подряд";
    case ColumnId::MeasurementAge: return "Возраст измерения";
    case ColumnId::Offset: return "Часы, с";
    case ColumnId::Drift: return "Уход, с/сут";
    case ColumnId::ClockSet: return "Часы выставлены";
    case ColumnId::Gap: return "Пропуск";
    case ColumnId::Conflicts: return "Конфликты (новые)";
    case ColumnId::DayMean: return "ОА за 24 ч, Бк/м³";
    case ColumnId::DayVerdict: return "ЭРОА за 24 ч";
    case ColumnId::MonthMean: return "ОА за 30 сут, Бк/м³";
    case ColumnId::MonthVerdict: return "ЭРОА за 30 сут";
    case ColumnId::Reasons: return "Причины";
  }
  return {};
}

std::string stateWord(rs::State state) {
  switch (state) {
    case rs::State::Normal: return "норма";
    case rs::State::NoData: return "нет данных";
    case rs::State::Attention: return "внимание";
    case rs::State::Alarm: return "тревога";
  }
  return {};
}

std::string cellText(const rs::InstrumentStatus& s, ColumnId column) {
  switch (column) {
    case ColumnId::Status: return stateWord(s.state);
    case ColumnId::Instrument: return std::to_string(s.instrument);
    case ColumnId::Station: return s.station.value_or("");
    case ColumnId::Contact: return s.lastAttempt ? localTimeText(s.lastAttempt->at, false) : "";
    case ColumnId::Result: return s.lastAttempt ? resultWord(*s.lastAttempt) : "";
    case ColumnId::ContactAge: return s.lastAttemptAgeS ? durationText(*s.lastAttemptAgeS) : "";
    case ColumnId::FailedInARow: return s.lastAttempt ? std::to_string(s.failedInARow) : "";
    case ColumnId::MeasurementAge: return s.lastEndAgeS ? durationText(*s.lastEndAgeS) : "";
    case ColumnId::Offset: return s.clock.offsetS ? signedText(static_cast<double>(*s.clock.offsetS), 0) : "";
    case ColumnId::Drift: return s.clock.driftSPerDay ? signedText(*s.clock.driftSPerDay, 1) : "";
    case ColumnId::ClockSet: return s.clock.setBy ? localTimeText(*s.clock.setBy, false) : "";
    case ColumnId::Gap: return s.lastEndS ? durationText(s.gaps.longestS) : "";
    case ColumnId::Conflicts:
      return s.conflicts ? std::to_string(s.conflicts) + " (" + std::to_string(s.newConflicts) + ")" : "0";
    case ColumnId::DayMean: return meanText(s.day);
    case ColumnId::DayVerdict: return verdictsText(s.day);
    case ColumnId::MonthMean: return meanText(s.month);
    case ColumnId::MonthVerdict: return verdictsText(s.month);
    case ColumnId::Reasons: {
      std::string out;
      for (const rs::Reason r : s.reasons) out += (out.empty() ? "" : ", ") + reasonWord(r);
      return out;
    }
  }
  return {};
}

std::string readText(const std::string& where, int64_t readAt, std::size_t rows) {
  return "Архив: " + where + "; обновлено " + localTimeText(readAt, true) + " (строк: " + std::to_string(rows) + ").";
}

std::string failedText(const std::string& error, int64_t shownAt) {
  std::string text = "Сводка не обновлена. " + error;
  if (shownAt > 0) text += " В таблице — данные на " + localTimeText(shownAt, true) + ".";
  return text;
}

}  // namespace rad::viewer::stations
