#include "programs/radreport/stats_json.h"

#include "output/json_writer.h"
#include "viewer/reports/text/stats_text.h"

namespace rad::programs::radreport {

using output::JsonArray;
using output::JsonObject;
using output::JsonValue;
using namespace rad::viewer::reports;

namespace {

const char* verdictName(Verdict v) {
  switch (v) {
    case Verdict::Below: return "below";
    case Verdict::Above: return "above";
    case Verdict::Undetermined: return "undetermined";
    case Verdict::NoValue: break;
  }
  return "no_value";
}

}  // namespace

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
  j["start"] = recordTimeWithYear(st.start, st.startYear);
  j["end"] = recordTimeWithYear(st.end, st.endYear);
  j["seconds"] = st.seconds;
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
  j["instrument_relative"] = st.instrumentRelative;
  j["expanded_relative"] = st.expandedRelative;
  j["expanded_bq_m3"] = ifMean(st.expanded);
  j["eroa_factor"] = st.eroaFactor;
  j["eroa_bq_m3"] = ifMean(st.eroa);
  j["eroa_expanded_bq_m3"] = ifMean(st.eroaExpanded);
  JsonArray levels;
  for (const LevelVerdict& v : st.verdicts) {
    JsonObject level;
    level["kind"] = v.level.kind == LevelKind::Eroa ? "eroa" : "activity";
    level["level_bq_m3"] = v.level.value;
    level["verdict"] = verdictName(v.verdict);
    level["text"] = verdictText(v.verdict);
    level["longer_measurement_decides"] = v.longerMeasurementDecides;
    levels.append(level);
  }
  j["levels"] = levels;
  return output::toJson(j, output::KeyOrder::AsWritten);
}

}  // namespace rad::programs::radreport
