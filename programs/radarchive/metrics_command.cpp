/*
 * Turns the archive's figures into Prometheus text and delivers them in one of three ways:
 * streamed as an OpenMetrics backfill, printed once as a text exposition, or put in place of a
 * textfile. runMetrics picks the way; statusNow gives both formats their instruments and
 * metricHelp their HELP words. An output failure becomes a line in errors with kExitOutput, while
 * an archive exception passes through to the caller. The exposition is complete before its first
 * byte goes out, but a backfill goes out piece by piece and can stop midway.
 */
#include "programs/radarchive/metrics_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <map>

#include "files/printable_name.h"
#include "files/texts/file_texts.h"
#include "stations/metrics/backfill.h"
#include "stations/metrics/exposition.h"
#include "stations/metrics/status_metrics.h"

namespace rad::programs::radarchive {

using namespace rad::stations;
using namespace rad::stations::metrics;

namespace {

// The HELP line of each family, for the people who read it in Prometheus.
std::string metricHelp(std::string_view name) {
  // Built on the first call and kept. The keys are views, so the text behind a new key must live
  // as long as the program, as a literal does.
  static const std::map<std::string_view, const char*> kHelp = {
      {kActivityName, "Объёмная активность радона за измерение, Бк/м³"},
      {kUncertaintyName, "Погрешность объёмной активности радона за измерение (15 %), Бк/м³"},
      {"radon_mean_24h_bq_per_m3", "Средняя объёмная активность радона за последние 24 часа, Бк/м³"},
      {"radon_mean_24h_uncertainty_bq_per_m3", "Расширенная неопределённость (k = 2) средней за 24 часа, Бк/м³"},
      {"radon_mean_30d_bq_per_m3", "Средняя объёмная активность радона за последние 30 суток, Бк/м³"},
      {"radon_mean_30d_uncertainty_bq_per_m3", "Расширенная неопределённость (k = 2) средней за 30 суток, Бк/м³"},
      {"radon_last_measurement_end_timestamp_seconds",
       "Конец последнего измерения (часы прибора в поясе TZ), секунды Unix"},
      {"radon_data_age_seconds", "Сколько секунд назад закончилось последнее измерение"},
      {"radon_last_contact_timestamp_seconds", "Последняя попытка загрузки с прибора, секунды Unix"},
      {"radon_last_contact_result", "Итог последней попытки загрузки: 1 у состоявшегося, 0 у остальных"},
      {"radon_last_contact_exit_status", "Код завершения программы связи при последней попытке"},
      {"radon_last_new_data_timestamp_seconds", "Последняя попытка, принёсшая новые данные, секунды Unix"},
      {"radon_failed_attempts_in_a_row", "Неудачных или неполных попыток загрузки подряд"},
      {"radon_clock_offset_seconds", "Последнее смещение часов прибора (прибор минус компьютер), секунды"},
      {"radon_clock_drift_ratio", "Уход часов прибора, секунд в секунду (×86400 — секунд в сутки)"},
      {"radon_gaps", "Промежутков без измерений за 30 суток длиннее порога"},
      {"radon_longest_gap_seconds", "Самый длинный промежуток без измерений за 30 суток, секунды"},
      {"radon_conflicts_total", "Измерений, о которых загрузки расходятся (конфликтов)"},
      {"radon_state", "Состояние прибора: 1 у текущего, 0 у остальных"},
      {"radon_alert_active", "Оповещение по правилу (radarchive alerts): 1 действует, 0 закончилось"},
      {"radon_alert_since_timestamp_seconds", "Когда оповещение началось или закончилось, секунды Unix"},
      {"radon_metrics_timestamp_seconds", "Когда radarchive metrics прочитал архив, секунды Unix"},
  };
  // A family without words here gets its own name as help, so adding a metric elsewhere still
  // gives a usable HELP line.
  const auto it = kHelp.find(name);
  return it == kHelp.end() ? std::string(name) : it->second;
}

// Standard output, written as it goes: a backfill of years is never held whole.
bool toStdout(std::string_view text, MetricsOutcome& out) {
  // Writes to the descriptor itself, past std::cout's buffer, so a failure is known at this call.
  // The false result goes back through the backfill's callback.
  if (files::writeAll(STDOUT_FILENO, text.data(), text.size()) == 0) return true;
  out.errors.push_back(files::kStandardOutputUnwritten);
  out.status = kExitOutput;
  return false;
}

// The status of every instrument (or --instrument's), at this moment.
std::vector<InstrumentStatus> statusNow(archive::Archive& archive, const CliOptions& o, int64_t now) {
  // The moment comes from the caller, and an empty o.instrument leaves the status unrestricted.
  StatusInput input;
  input.now = now;
  input.instrument = o.instrument;
  return stationStatus(archive, input);
}

MetricsOutcome runBackfill(archive::Archive& archive, const CliOptions& o) {
  MetricsOutcome out;
  // Labelled as the textfile labels them: one series per instrument, history and now.
  std::vector<BackfillSeries> series;
  // The status is read here for its labels alone; the span of measurements comes from fromCode and
  // toCode below.
  for (const InstrumentStatus& row : statusNow(archive, o, static_cast<int64_t>(std::time(nullptr))))
    series.push_back({row.instrument, seriesLabels(row)});
  // The callback holds out by reference, so a failed write has already set its status and error
  // when out is returned.
  backfill(archive, series, o.fromCode, o.toCode, metricHelp,
           [&](std::string_view text) { return toStdout(text, out); });
  return out;
}

}  // namespace

// With openMetrics set, the textfile option is not looked at.
MetricsOutcome runMetrics(archive::Archive& archive, const CliOptions& o, const std::optional<files::FileId>& archiveId,
                          const std::vector<std::string>& companions) {
  if (o.openMetrics) return runBackfill(archive, o);
  MetricsOutcome out;
  // One reading of the clock serves both the statuses and the families, so the ages and the
  // timestamps in one exposition agree.
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  // Read whole before anything is written: a failing archive leaves the old file.
  const std::string text =
      exposition(statusFamilies(archive, statusNow(archive, o, now), now, metricHelp), Format::Text);
  // The result of toStdout needs no test here: a failure is already in out.
  if (o.textfile.empty()) {
    toStdout(text, out);
    return out;
  }
  const std::string shown = files::printableName(o.textfile);
  // The test of archiveId comes first, so an archive without a file id matches nothing by identity
  // and is guarded by the companions' names alone.
  bool archiveOwn = archiveId && files::idOf(o.textfile) == archiveId;
  for (const std::string& c : companions) archiveOwn = archiveOwn || files::sameTarget(o.textfile, c);
  if (archiveOwn) {
    out.errors.push_back("Файл метрик " + shown + " не записан: это файл архива.");
    out.status = kExitOutput;
    return out;
  }
  struct stat before {};
  // Must be asked before the replacement, and serves only the wording of a failure. lstat does not
  // follow a link, so even a dangling one counts as an existing file.
  const bool existed = ::lstat(o.textfile.c_str(), &before) == 0;
  if (const files::Saved saved = files::replaceFile(o.textfile, text); !saved) {
    out.errors.push_back("Файл метрик " + shown + " не записан: " + files::faultReason(saved.error()) + "." +
                         (existed ? " Прежний файл не изменён." : ""));
    out.status = kExitOutput;
  }
  return out;
}

}  // namespace rad::programs::radarchive
