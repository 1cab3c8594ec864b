#include "stations/texts/station_texts.h"

#include <cmath>
#include <cstdio>

namespace rad::stations {

std::string stateText(State s) {
  switch (s) {
    case State::Normal: return "норма";
    case State::NoData: return "нет данных";
    case State::Attention: return "внимание";
    case State::Alarm: return "тревога";
  }
  return {};
}

std::string stateName(State s) {
  switch (s) {
    case State::Normal: return "normal";
    case State::NoData: return "no_data";
    case State::Attention: return "attention";
    case State::Alarm: return "alarm";
  }
  return {};
}

std::string reasonName(Reason r) {
  switch (r) {
    case Reason::Silent: return "silent";
    case Reason::FailedRun: return "failed_run";
    case Reason::LevelExceeded: return "level_exceeded";
    case Reason::Idle: return "idle";
    case Reason::MeasurementsOld: return "measurements_old";
    case Reason::ClockOffset: return "clock_offset";
    case Reason::ClockDrift: return "clock_drift";
    case Reason::Gap: return "gap";
    case Reason::NewConflicts: return "new_conflicts";
    case Reason::LevelUndetermined: return "level_undetermined";
  }
  return {};
}

std::string durationText(int64_t seconds) {
  if (seconds < 0) seconds = 0;
  if (seconds >= 2 * 86400) return std::to_string(seconds / 86400) + " сут";
  if (seconds >= 3600) return std::to_string(seconds / 3600) + " ч";
  if (seconds >= 60) return std::to_string(seconds / 60) + " мин";
  return std::to_string(seconds) + " с";
}

namespace {

std::string number(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.1f", v);
  std::string s = b;
  for (char& c : s)
    if (c == '.') c = ',';
  return s;
}

}  // namespace

std::string reasonText(Reason r, const InstrumentStatus& row, const StatusThresholds& t) {
  switch (r) {
    case Reason::Silent:
      return "нет попыток загрузки " + durationText(row.lastAttemptAgeS.value_or(0)) + " (порог " +
             std::to_string(t.silentHours) + " ч)";
    case Reason::FailedRun:
      return "подряд не удались или неполны загрузок: " + std::to_string(row.failedInARow) + " (порог " +
             std::to_string(t.failedInARow) + ")";
    case Reason::LevelExceeded: return "среднее выше уровня с учётом U";
    case Reason::Idle: return "загрузки не приносят нового дольше " + std::to_string(t.idleHours) + " ч";
    case Reason::MeasurementsOld:
      return "последнее измерение " + durationText(row.lastEndAgeS.value_or(0)) + " назад (порог " +
             std::to_string(t.idleHours) + " ч)";
    case Reason::ClockOffset:
      return "часы прибора смещены на " + std::to_string(row.clock.offsetS.value_or(0)) + " с (порог " +
             std::to_string(t.clockOffsetS) + " с)";
    case Reason::ClockDrift:
      return "уход часов " + number(row.clock.driftSPerDay.value_or(0)) + " с/сут (порог " +
             number(t.clockDriftSPerDay) + " с/сут)";
    case Reason::Gap: return "промежуток без измерений дольше " + durationText(t.gapS) + " за 30 сут";
    case Reason::NewConflicts:
      return "новых конфликтов: " + std::to_string(row.newConflicts) + " (за " + std::to_string(t.newConflictHours) +
             " ч)";
    case Reason::LevelUndetermined: return "уровень внутри среднее ± U: не определено";
  }
  return {};
}

std::string attemptResultText(archive::DownloadAttempt::Result result, int exitStatus) {
  switch (result) {
    case archive::DownloadAttempt::Result::NewData: return "новые данные";
    case archive::DownloadAttempt::Result::NothingNew: return "нового нет";
    case archive::DownloadAttempt::Result::Incomplete: return "неполная";
    case archive::DownloadAttempt::Result::Failed: return "не удалась, код " + std::to_string(exitStatus);
  }
  return {};
}

}  // namespace rad::stations
