/*
 * Gives the Russian words for an instrument's status: its state, the reasons behind it, download
 * results, column titles and means with their verdicts. The enum switches have no default, so a
 * compiler can report a new value left without words, and one that slips through yields an empty
 * string. Reasons combine a figure from the row with its threshold, using durationText and
 * decimalText for the numbers.
 */
#include "stations/texts/station_texts.h"

#include <cmath>
#include <cstdio>

#include "viewer/reports/text/stats_text.h"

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

std::string durationText(int64_t seconds) {
  // A negative age, as when a time lies ahead of the clock, counts as zero.
  if (seconds < 0) seconds = 0;
  // Days start at two, so that a day and a half is not cut to one: 129600 gives "36 ч", 172799
  // gives "47 ч" and 172800 gives "2 сут".
  if (seconds >= 2 * 86400) return std::to_string(seconds / 86400) + " сут";
  if (seconds >= 3600) return std::to_string(seconds / 3600) + " ч";
  if (seconds >= 60) return std::to_string(seconds / 60) + " мин";
  return std::to_string(seconds) + " с";
}

std::string decimalText(double v, int digits) {
  char b[48];
  // snprintf cuts a text that would not fit instead of overrunning the buffer; ordinary figures
  // are far shorter.
  std::snprintf(b, sizeof b, "%.*f", digits, v);
  std::string s = b;
  for (char& c : s)
    if (c == '.') c = ',';
  return s;
}

// `t` must be the thresholds the row was judged by, as they are quoted beside its figures. An
// absent age, offset or drift reads as 0.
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
      // Shares idleHours with Idle, but quotes the age of the last measurement too.
      return "последнее измерение " + durationText(row.lastEndAgeS.value_or(0)) + " назад (порог " +
             std::to_string(t.idleHours) + " ч)";
    case Reason::ClockOffset:
      return "часы прибора смещены на " + std::to_string(row.clock.offsetS.value_or(0)) + " с (порог " +
             std::to_string(t.clockOffsetS) + " с)";
    case Reason::ClockDrift:
      return "уход часов " + decimalText(row.clock.driftSPerDay.value_or(0), 1) + " с/сут (порог " +
             decimalText(t.clockDriftSPerDay, 1) + " с/сут)";
    case Reason::Gap: return "промежуток без измерений дольше " + durationText(t.gapS) + " за 30 сут";
    case Reason::NewConflicts:
      return "новых конфликтов: " + std::to_string(row.newConflicts) + " (за " + std::to_string(t.newConflictHours) +
             " ч)";
    case Reason::LevelUndetermined: return "уровень внутри среднее ± U: не определено";
  }
  return {};
}

// The exit status matters only for Failed; the other results ignore it.
std::string attemptResultText(archive::DownloadAttempt::Result result, int exitStatus) {
  switch (result) {
    case archive::DownloadAttempt::Result::NewData: return "новые данные";
    case archive::DownloadAttempt::Result::NothingNew: return "нового нет";
    case archive::DownloadAttempt::Result::Incomplete: return "неполная";
    case archive::DownloadAttempt::Result::Failed: return "не удалась, код " + std::to_string(exitStatus);
  }
  return {};
}

std::string statusColumnTitle(StatusColumn column) {
  switch (column) {
    case StatusColumn::Instrument: return "прибор";
    case StatusColumn::Station: return "станция";
    case StatusColumn::Status: return "состояние";
    case StatusColumn::LastAttempt: return "последняя загрузка";
    case StatusColumn::Result: return "результат";
    case StatusColumn::LastMeasurement: return "последнее измерение";
    case StatusColumn::Offset: return "смещение часов, с";
    case StatusColumn::Drift: return "уход, с/сут";
    case StatusColumn::SinceLast: return "промежуток до сих пор";
    case StatusColumn::Conflicts: return "конфликты (новые)";
    case StatusColumn::DayMean: return "среднее 24 ч, Бк/м³";
    case StatusColumn::MonthMean: return "среднее 30 сут, Бк/м³";
    case StatusColumn::Reasons: return "причины";
  }
  return {};
}

std::string meanVerdictsText(const MeanFigures& m, MeanLayout layout) {
  const bool line = layout == MeanLayout::Line;
  if (!m.known) return line ? "—" : "";
  // A line rounds to whole Bq/m³; a cell shows the digits U allows.
  auto whole = [](double v) { return std::to_string(static_cast<int64_t>(std::nearbyint(v))); };
  std::string out = line ? whole(m.mean) + "±" + whole(m.expanded) : viewer::reports::resultText(m.mean, m.expanded);
  // On a line each verdict follows "; ". In a cell the first follows a colon and a line break, the
  // later ones " / ". Without verdicts only the mean and U remain, with no colon left hanging.
  for (std::size_t i = 0; i < m.verdicts.size(); ++i)
    out += (line ? "; " : i ? " / " : ":\n") + viewer::reports::verdictText(m.verdicts[i].verdict);
  return out;
}

}  // namespace rad::stations
