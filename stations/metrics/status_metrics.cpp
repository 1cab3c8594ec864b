/*
 * Builds the Prometheus families for a set of instrument status rows. All the per-instrument
 * families are registered first, in a fixed order, and then each row appends its samples to them
 * by name, leaving out a figure it does not have. Most figures come straight from the row; the
 * last activity is read from the archive and the alerts from the kept alert states. A final family
 * without labels carries the time of the snapshot.
 */
#include "stations/metrics/status_metrics.h"

#include <string>

#include "measurement/decode.h"
#include "measurement/time_code.h"
#include "stations/core/alert_store.h"
#include "stations/metrics/backfill.h"

namespace rad::stations::metrics {

namespace {

// The last measurement is read from a week before its end; one longer than that is
// looked for over the whole history.
constexpr int64_t kLastLookBackS = 7 * kDaySeconds;

// Finds the measurement with the latest end. `lastEndS` is the end the caller already knows, and
// it serves to tell whether the short scan found the right one.
std::optional<archive::StoredMeasurement> lastMeasurement(archive::Archive& archive, uint16_t instrument,
                                                          int64_t lastEndS) {
  std::optional<archive::StoredMeasurement> last;
  auto take = [&](const archive::StoredMeasurement& m) {
    // Rows without an end are passed over, so `last`, once set, has an end that can be
    // dereferenced. Of two rows with the same end the first one met stays.
    if (m.row.endS && (!last || *m.row.endS > *last->row.endS)) last = m;
  };
  archive.eachMeasurement(instrument, measurement::secondsCode(lastEndS - kLastLookBackS), std::nullopt, take);
  // The scan is bounded by start, so a measurement that ran for ten days and ended at lastEndS
  // began before the window and is missed by the first pass. The second pass goes over everything
  // and keeps `last` from the first, which it can only replace with a later end.
  if (!last || *last->row.endS != lastEndS) archive.eachMeasurement(instrument, std::nullopt, std::nullopt, take);
  return last;
}

}  // namespace

// The station label is left out, not written empty, when the row has no station.
Labels seriesLabels(const InstrumentStatus& row) {
  Labels labels{{"instrument", std::to_string(row.instrument)}};
  if (row.station) labels.emplace_back("station", *row.station);
  return labels;
}

std::vector<Family> statusFamilies(archive::Archive& archive, const std::vector<InstrumentStatus>& rows, int64_t now,
                                   const HelpText& help) {
  std::vector<Family> families;
  // Finds a family by name or adds it; type and help count only on the call that adds it. The
  // reference points into `families`, and a later push_back may move the elements, so use it at
  // once and do not keep it.
  auto family = [&](const std::string& name, MetricType type = MetricType::Gauge) -> Family& {
    for (Family& f : families)
      if (f.name == name) return f;
    families.push_back({name, type, help(name), {}});
    return families.back();
  };
  // The order of the families is fixed by the first row, whatever it lacks.
  for (const char* name : {kActivityName,
                           kUncertaintyName,
                           "radon_mean_24h_bq_per_m3",
                           "radon_mean_24h_uncertainty_bq_per_m3",
                           "radon_mean_30d_bq_per_m3",
                           "radon_mean_30d_uncertainty_bq_per_m3",
                           "radon_last_measurement_end_timestamp_seconds",
                           "radon_data_age_seconds",
                           "radon_last_contact_timestamp_seconds",
                           "radon_last_contact_result",
                           "radon_last_contact_exit_status",
                           "radon_last_new_data_timestamp_seconds",
                           "radon_failed_attempts_in_a_row",
                           "radon_clock_offset_seconds",
                           "radon_clock_drift_ratio",
                           "radon_gaps",
                           "radon_longest_gap_seconds",
                           "radon_state",
                           "radon_alert_active",
                           "radon_alert_since_timestamp_seconds"})
    family(name);
  // Registered apart from the list above because it is a counter. If put() were the first to name
  // it, family() would create it with the default type, a gauge.
  family("radon_conflicts_total", MetricType::Counter);
  // Read once for all rows; the loop below picks out each instrument's own alerts.
  const std::vector<AlertStore::Kept> alerts = AlertStore(archive).keptStates();
  for (const InstrumentStatus& row : rows) {
    const Labels labels = seriesLabels(row);
    // Adds one sample to the named family, with the instrument's labels first and any extra ones
    // after them. A name spelled differently from the list above would not fail but start a new
    // family at the end.
    auto put = [&](const std::string& name, double value, Labels extra = {}) {
      Labels all = labels;
      all.insert(all.end(), extra.begin(), extra.end());
      family(name).samples.push_back({std::move(all), value, std::nullopt});
    };
    if (row.lastEndS) {
      // An unknown activity is a marker, not a reading, so neither it nor an uncertainty derived
      // from it becomes a sample. The end time below is still given, since the measurement did
      // take place.
      if (const auto last = lastMeasurement(archive, row.instrument, *row.lastEndS);
          last && last->row.activity != measurement::kUnknownActivity) {
        put(kActivityName, static_cast<double>(last->row.activity));
        put(kUncertaintyName, static_cast<double>(measurement::activityError(last->row.activity)));
      }
      // The end is on the instrument's own clock and is converted to Unix time, as the name of the
      // series promises.
      put("radon_last_measurement_end_timestamp_seconds", static_cast<double>(instrumentUnixTime(*row.lastEndS)));
    }
    // The second part of each name is assembled here, so "24h" and "30d" must match the names
    // registered above.
    for (const auto& [mean, name] : {std::pair{&row.day, "24h"}, {&row.month, "30d"}}) {
      if (!mean->known) continue;
      put(std::string("radon_mean_") + name + "_bq_per_m3", mean->mean);
      put(std::string("radon_mean_") + name + "_uncertainty_bq_per_m3", mean->expanded);
    }
    if (row.lastEndAgeS) put("radon_data_age_seconds", static_cast<double>(*row.lastEndAgeS));
    if (row.lastAttempt) {
      put("radon_last_contact_timestamp_seconds", static_cast<double>(row.lastAttempt->at));
      // One sample per possible result, 1 for the one that holds and 0 for the others. After a
      // contact that failed, "failed attempt" is thus a series going to 1 while the previous
      // result's series goes back to 0, and no series with an old result lingers.
      for (const auto r : {archive::DownloadAttempt::Result::NewData, archive::DownloadAttempt::Result::NothingNew,
                           archive::DownloadAttempt::Result::Incomplete, archive::DownloadAttempt::Result::Failed})
        put("radon_last_contact_result", r == row.lastAttempt->result ? 1 : 0, {{"result", archive::resultName(r)}});
      put("radon_last_contact_exit_status", row.lastAttempt->exitStatus);
    }
    if (row.lastNewDataAt) put("radon_last_new_data_timestamp_seconds", static_cast<double>(*row.lastNewDataAt));
    put("radon_failed_attempts_in_a_row", row.failedInARow);
    if (row.clock.offsetS) put("radon_clock_offset_seconds", static_cast<double>(*row.clock.offsetS));
    // Seconds per day divided by the seconds in a day leaves a plain ratio, which is what the
    // name's ending says.
    if (row.clock.driftSPerDay) put("radon_clock_drift_ratio", *row.clock.driftSPerDay / kDaySeconds);
    put("radon_gaps", static_cast<double>(row.gaps.spans.size()));
    put("radon_longest_gap_seconds", static_cast<double>(row.gaps.longestS));
    put("radon_conflicts_total", static_cast<double>(row.conflicts));
    // The same pattern as the contact result: exactly the series of the present state is 1,
    // provided it is one of these four. A new State has to be added to this list to be seen.
    for (const State s : {State::Normal, State::NoData, State::Attention, State::Alarm})
      put("radon_state", s == row.state ? 1 : 0, {{"state", stateName(s)}});
    // An alert that is kept but no longer active is still written, with value 0, so its series
    // returns to 0 instead of vanishing.
    for (const AlertStore::Kept& a : alerts) {
      if (a.instrument != row.instrument) continue;
      const Labels alert{{"rule", a.rule}, {"level", std::to_string(a.level)}};
      put("radon_alert_active", a.active ? 1 : 0, alert);
      put("radon_alert_since_timestamp_seconds", static_cast<double>(a.since), alert);
    }
  }
  // Added last and outside the loop, so it is there even when `rows` is empty. Its one sample has
  // no labels, as the time belongs to the whole snapshot.
  families.push_back({"radon_metrics_timestamp_seconds",
                      MetricType::Gauge,
                      help("radon_metrics_timestamp_seconds"),
                      {{{}, static_cast<double>(now), std::nullopt}}});
  return families;
}

}  // namespace rad::stations::metrics
