/*
 * Builds one status report in two forms at once: tab-separated text lines for reading and a JSON
 * object for programs. Options and alert settings first become a StatusInput, stationStatus turns
 * that and the archive into one row per instrument, and a single loop writes each row to both
 * outputs. The exit status then comes from the worst state among the rows, so a calling script
 * need not parse anything. A settings error ends the command before the archive is consulted.
 */
#include "programs/radarchive/status_command.h"

#include "programs/radarchive/alerts_command.h"
#include "stations/core/alert_rules.h"

#include "files/printable_name.h"
#include "measurement/time_code.h"
#include "output/time_text.h"
#include "stations/core/station_status.h"
#include "stations/texts/station_texts.h"
#include "viewer/reports/text/stats_text.h"

namespace rad::programs::radarchive {

namespace {

using output::JsonArray;
using output::JsonObject;
using output::JsonValue;
using namespace rad::stations;

// For seconds on the instrument's scale, such as the last record's end and gap bounds. Moments on
// the computer's clock go through output::computerTimeText instead; keep the two apart, since the
// report also gives the offset between the clocks.
std::string instrumentTime(int64_t seconds) { return measurement::codeText(measurement::secondsCode(seconds)); }

JsonValue computerTime(const std::optional<int64_t>& t) {
  return t ? JsonValue(output::computerTimeText(*t)) : JsonValue();
}

// The keys are the same whether or not the mean is known: without one, the four figures hold an
// empty value, while the measurement count and coverage are still written.
JsonObject meanJson(const MeanFigures& m) {
  JsonObject j;
  j["measurements"] = m.measurements;
  j["mean_bq_m3"] = m.known ? JsonValue(m.mean) : JsonValue();
  j["u_bq_m3"] = m.known ? JsonValue(m.expanded) : JsonValue();
  j["eroa_bq_m3"] = m.known ? JsonValue(m.eroa) : JsonValue();
  j["eroa_u_bq_m3"] = m.known ? JsonValue(m.eroaExpanded) : JsonValue();
  j["coverage"] = m.coverage;
  JsonArray verdicts;
  for (const viewer::reports::LevelVerdict& v : m.verdicts) {
    JsonObject o;
    o["level"] = viewer::reports::referenceLevelText(v.level);
    o["value_bq_m3"] = v.level.value;
    o["verdict"] = viewer::reports::verdictCode(v.verdict);
    o["verdict_text"] = viewer::reports::verdictText(v.verdict);
    verdicts.append(o);
  }
  j["verdicts"] = verdicts;
  return j;
}

}  // namespace

CommandOutcome runStatus(archive::Archive& archive, const CliOptions& o, int64_t now) {
  CommandOutcome out;
  StatusInput in;
  in.now = now;
  in.instrument = o.instrument;
  // The alert settings file, where there is one, judges as alerts do: its thresholds
  // and levels; --levels still names the levels.
  const AlertSettingsFile settings = readAlertSettingsFile(o);
  // Returns with only the error and the usage status set, so no titles or JSON keys are produced.
  if (!settings.error.empty()) {
    out.status = kExitUsage;
    out.errors.push_back(settings.error);
    return out;
  }
  // This replaces the whole input, which is why the time and instrument are passed again. The
  // levels override must come after it, or the file's levels would overwrite those from the
  // command line.
  if (settings.fromFile) in = statusInput(settings.settings, now, o.instrument);
  if (o.statusLevels) in.stats.levels = *o.statusLevels;
  const std::vector<InstrumentStatus> rows = stationStatus(archive, in);
  std::string titles;
  // The tab goes before every title but the first. The row in the loop below writes its 13 cells
  // by hand, so a change to the columns or their order has to be made there too.
  for (int c = 0; c < kStatusColumnCount; ++c)
    titles += (c ? "\t" : "") + statusColumnTitle(static_cast<StatusColumn>(c));
  out.lines.push_back(titles);
  JsonArray list;
  for (const InstrumentStatus& r : rows) {
    std::string why;
    JsonArray reasons, reasonTexts;
    for (Reason w : r.reasons) {
      // Takes the same thresholds that stationStatus was given, so the wording matches the
      // judgement. Two reasons A and B become "A; B" in the text row but stay separate entries in
      // JSON.
      const std::string t = reasonText(w, r, in.thresholds);
      why += (why.empty() ? "" : "; ") + t;
      reasons.append(reasonName(w));
      reasonTexts.append(t);
    }
    // The age is read whenever an attempt exists, so stationStatus must set both together.
    const std::string attempt = r.lastAttempt ? output::computerTimeText(r.lastAttempt->at) + " (" +
                                                    durationText(*r.lastAttemptAgeS) + " назад)"
                                              : "—";
    out.lines.push_back(
        std::to_string(r.instrument) + "\t" + files::printableName(r.station.value_or("")) + "\t" + stateText(r.state) +
        "\t" + attempt + "\t" +
        (r.lastAttempt ? attemptResultText(r.lastAttempt->result, r.lastAttempt->exitStatus) : "—") + "\t" +
        (r.lastEndS ? instrumentTime(*r.lastEndS) + " (" + durationText(r.lastEndAgeS.value_or(0)) + " назад)" : "—") +
        "\t" + (r.clock.offsetS ? std::to_string(*r.clock.offsetS) : "—") + "\t" +
        (r.clock.driftSPerDay ? viewer::reports::fixedText(*r.clock.driftSPerDay, 1) : "—") + "\t" +
        (r.gaps.sinceLastS ? durationText(*r.gaps.sinceLastS) : "—") + "\t" + std::to_string(r.conflicts) + " (" +
        std::to_string(r.newConflicts) + ")\t" + meanVerdictsText(r.day, MeanLayout::Line) + "\t" +
        meanVerdictsText(r.month, MeanLayout::Line) + "\t" + why);

    JsonObject j;
    j["instrument"] = r.instrument;
    // JSON carries the station name as stored, while the text row passes it through printableName;
    // a missing name is null here and an empty string there.
    j["station"] = JsonValue::orNull(r.station);
    j["state"] = stateName(r.state);
    j["state_text"] = stateText(r.state);
    j["reasons"] = reasons;
    j["reason_texts"] = reasonTexts;
    j["last_attempt"] = computerTime(r.lastAttempt ? std::optional(r.lastAttempt->at) : std::nullopt);
    j["last_attempt_age_s"] = JsonValue::orNull(r.lastAttemptAgeS);
    j["last_attempt_result"] = r.lastAttempt ? JsonValue(archive::resultName(r.lastAttempt->result)) : JsonValue();
    j["last_attempt_exit_status"] = r.lastAttempt ? JsonValue(r.lastAttempt->exitStatus) : JsonValue();
    j["last_new_data"] = computerTime(r.lastNewDataAt);
    j["failed_in_a_row"] = r.failedInARow;
    j["last_end"] = r.lastEndS ? JsonValue(instrumentTime(*r.lastEndS)) : JsonValue();
    j["last_end_age_s"] = JsonValue::orNull(r.lastEndAgeS);
    j["clock_offset_s"] = JsonValue::orNull(r.clock.offsetS);
    j["clock_offset_at"] = computerTime(r.clock.offsetAt);
    j["clock_drift_s_per_day"] = JsonValue::orNull(r.clock.driftSPerDay);
    j["clock_fitted"] = r.clock.fitted;
    j["clock_set_after"] = computerTime(r.clock.setAfter);
    j["clock_set_by"] = computerTime(r.clock.setBy);
    JsonArray gaps;
    for (const viewer::reports::TimeSpan& g : r.gaps.spans) {
      JsonObject gj;
      gj["from"] = instrumentTime(g.from);
      gj["to"] = instrumentTime(g.to);
      // A span from 100 to 160 gives 60.
      gj["seconds"] = g.to - g.from;
      gaps.append(gj);
    }
    j["gaps"] = gaps;
    j["longest_gap_s"] = r.gaps.longestS;
    j["since_last_s"] = JsonValue::orNull(r.gaps.sinceLastS);
    j["conflicts"] = r.conflicts;
    j["new_conflicts"] = r.newConflicts;
    j["mean_24h"] = meanJson(r.day);
    j["mean_30d"] = meanJson(r.month);
    list.append(j);
  }
  out.json["instruments"] = list;
  out.json["now"] = output::computerTimeText(now);
  const State worst = worstState(rows);
  // With no rows there is no state to report, so the key is kept with an empty value.
  out.json["state"] = rows.empty() ? JsonValue() : JsonValue(stateName(worst));
  // States other than Alarm and Attention all exit with kExitOk.
  out.status = worst == State::Alarm ? kExitAlarm : worst == State::Attention ? kExitAttention : kExitOk;
  if (rows.empty()) out.lines.push_back("В архиве нет приборов.");
  return out;
}

}  // namespace rad::programs::radarchive
