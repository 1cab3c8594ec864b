/*
 * Copies the figures of an already computed RangeStats into one JSON object and returns it as
 * text; nothing is calculated or rounded here. The members appear in the order in which the code
 * first assigns them, so moving an assignment moves the member in the output. A top-level figure
 * that is not known keeps its key and gets a default JsonValue, so a reader finds the same
 * top-level keys for every range. Three flags of the statistics decide this: one for the period,
 * one for the mean and one for the extremes.
 */
#include "programs/radreport/stats_json.h"

#include "output/json_writer.h"
#include "viewer/reports/core/csv_export.h"
#include "viewer/reports/text/stats_text.h"

namespace rad::programs::radreport {

using output::JsonArray;
using output::JsonObject;
using output::JsonValue;
using namespace rad::viewer::reports;

std::string statsJson(const RangeStats& st) {
  JsonObject j;
  j["first"] = st.range.first;
  j["last"] = st.range.last;
  j["count"] = st.count;
  JsonArray damaged;
  for (const int d : st.damaged) damaged.append(d);
  j["damaged"] = damaged;
  JsonArray gaps;
  for (const DamagedRun& g : st.gaps) {
    JsonObject run;
    run["first"] = g.first;
    run["last"] = g.last;
    gaps.append(run);
  }
  j["gaps"] = gaps;
  JsonArray before, atEnd;
  for (const int d : st.damagedBefore) before.append(d);
  for (const int d : st.damagedAtEnd) atEnd.append(d);
  j["damaged_before_range"] = before;
  j["damaged_at_end"] = atEnd;
  // The argument is built before the flag is looked at, so the date functions below run even for
  // an unknown period; their result is then dropped.
  const auto ifPeriod = [&](JsonValue v) { return st.periodKnown ? v : JsonValue(); };
  // ISO 8601 of the instrument's clock (no offset: it keeps no zone), and the words of
  // the plain lines.
  j["start"] = ifPeriod(isoDateTime(st.startYear, st.start));
  j["end"] = ifPeriod(isoDateTime(st.endYear, st.end));
  j["start_text"] = ifPeriod(recordTimeWithYear(st.start, st.startYear));
  j["end_text"] = ifPeriod(recordTimeWithYear(st.end, st.endYear));
  j["clock"] = "instrument";
  j["seconds"] = st.seconds;
  // The mean and the extremes have separate flags, so one can be present without the other.
  // Figures derived from the mean, such as the EROA and the expanded uncertainties in Bq/m3, go
  // through ifMean as well; relative ones are written as they stand.
  const auto ifMean = [&](JsonValue v) { return st.meanKnown ? v : JsonValue(); };
  const auto ifExtremes = [&](JsonValue v) { return st.extremesKnown ? v : JsonValue(); };
  j["mean_bq_m3"] = ifMean(st.mean);
  j["mean_rounded_bq_m3"] = ifMean(st.meanRounded);
  j["min_bq_m3"] = ifExtremes(st.min);
  j["min_at"] = ifExtremes(st.minAt);
  j["max_bq_m3"] = ifExtremes(st.max);
  j["max_at"] = ifExtremes(st.maxAt);
  j["counts"] = st.counts;
  j["counting_relative"] = st.countingRelative;
  j["counting_expanded_relative"] = st.countingExpanded;
  j["coverage_factor"] = kCoverageFactor;
  j["instrument_relative"] = st.instrumentRelative;
  j["instrument_kind"] = instrumentKindName(st.instrumentKind);
  j["instrument_source"] = st.instrumentSource;
  j["instrument_standard_relative"] = st.instrumentStandard;
  j["expanded_relative"] = st.expandedRelative;
  j["expanded_bq_m3"] = ifMean(st.expanded);
  j["eroa_factor"] = st.eroaFactor;
  j["eroa_factor_uncertainty"] = st.factorUncertainty ? JsonValue(*st.factorUncertainty) : JsonValue();
  j["eroa_factor_source"] = st.factorSource;
  j["eroa_factor_standard_relative"] = st.factorStandard;
  j["eroa_bq_m3"] = ifMean(st.eroa);
  j["eroa_expanded_relative"] = st.eroaExpandedRelative;
  j["eroa_expanded_bq_m3"] = ifMean(st.eroaExpanded);
  j["thoron_measured"] = false;
  // The coefficients and their source are written whenever they were given, but the annual values
  // also need a known mean.
  if (st.annual) {
    JsonObject a;
    a["seasonal"] = st.annual->seasonal;
    a["variation_relative"] = st.annual->variation;
    a["source"] = st.annual->source;
    a["eroa_bq_m3"] = ifMean(st.annualEroa);
    a["eroa_expanded_bq_m3"] = ifMean(st.annualEroaExpanded);
    a["activity_bq_m3"] = ifMean(st.annualActivity);
    a["activity_expanded_bq_m3"] = ifMean(st.annualActivityExpanded);
    j["annual"] = a;
  } else {
    j["annual"] = JsonValue();
  }
  JsonArray levels;
  for (const LevelVerdict& v : st.verdicts) {
    JsonObject level;
    level["kind"] = v.level.kind == LevelKind::Eroa ? "eroa" : "activity";
    level["purpose"] = v.level.purpose == LevelPurpose::Norm ? "norm" : "control_level";
    level["level_bq_m3"] = v.level.value;
    level["basis"] = v.basis == VerdictBasis::Period ? "period" : v.basis == VerdictBasis::Annual ? "annual" : "none";
    // With no basis there was nothing to compare with the level, so value and uncertainty stay
    // empty while the verdict code and text are still written.
    const bool judged = v.basis != VerdictBasis::None;
    level["value_bq_m3"] = judged ? JsonValue(v.value) : JsonValue();
    level["expanded_bq_m3"] = judged ? JsonValue(v.expanded) : JsonValue();
    level["verdict"] = verdictCode(v.verdict);
    level["text"] = verdictText(v.verdict);
    // The flag tells a reader whether the two members after it hold figures; both come from the
    // same optional, so they are filled or empty together.
    level["longer_measurement_decides"] = v.longer.has_value();
    level["counts_needed"] = v.longer ? JsonValue(v.longer->counts) : JsonValue();
    level["seconds_needed"] = v.longer ? JsonValue(v.longer->seconds) : JsonValue();
    levels.append(level);
  }
  j["levels"] = levels;
  return output::toJson(j, output::KeyOrder::AsWritten);
}

}  // namespace rad::programs::radreport
