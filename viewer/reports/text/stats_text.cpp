#include "viewer/reports/text/stats_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "measurement/time_record.h"
#include "viewer/data/text/series_list.h"
#include "viewer/data/text/time_text.h"

namespace rad::viewer::reports {

namespace {

std::string percent(double relative) { return fixedText(relative * 100, 1) + " %"; }

std::string roundedText(double v) {
  // Halves to even, as every number the programs show.
  return measurement::decimal(static_cast<int64_t>(std::nearbyint(v)));
}

std::string measurementList(const std::vector<int>& numbers) {
  if (numbers.empty()) return "нет";
  std::string out;
  for (int n : numbers) out += (out.empty() ? "" : ", ") + measurement::decimal(n);
  return out;
}

}  // namespace

std::string verdictText(Verdict v) {
  switch (v) {
    case Verdict::Below: return kBelowLevelText;
    case Verdict::Above: return kAboveLevelText;
    case Verdict::Undetermined: return kUndeterminedText;
    case Verdict::NoValue: break;
  }
  return viewer::data::kUndefinedText;
}

std::string levelKindText(LevelKind k) { return k == LevelKind::Eroa ? "ЭРОА" : "ОА"; }

std::optional<ReferenceLevel> parseReferenceLevel(std::string_view s) {
  const auto colon = s.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view kind = s.substr(0, colon);
  ReferenceLevel level;
  if (kind == "ЭРОА" || kind == "эроа" || kind == "eroa" || kind == "EROA")
    level.kind = LevelKind::Eroa;
  else if (kind == "ОА" || kind == "оа" || kind == "oa" || kind == "OA")
    level.kind = LevelKind::Activity;
  else
    return std::nullopt;
  const std::optional<double> v = parseDecimal(s.substr(colon + 1));
  if (!v || !validLevelValue(*v)) return std::nullopt;
  level.value = *v;
  return level;
}

std::string referenceLevelText(const ReferenceLevel& level) {
  return levelKindText(level.kind) + ":" + decimalText(level.value);
}

std::optional<std::vector<ReferenceLevel>> parseReferenceLevels(std::string_view s) {
  std::vector<ReferenceLevel> out;
  for (std::size_t at = 0; at <= s.size();) {
    const std::size_t end = std::min(s.find(';', at), s.size());
    std::string_view item = s.substr(at, end - at);
    while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
    const std::optional<ReferenceLevel> level = parseReferenceLevel(item);
    if (!level || out.size() >= kMaxReferenceLevels) return std::nullopt;
    out.push_back(*level);
    at = end + 1;
  }
  return out;
}

std::string referenceLevelsText(const std::vector<ReferenceLevel>& levels) {
  std::string out;
  for (const ReferenceLevel& l : levels) out += (out.empty() ? "" : "; ") + referenceLevelText(l);
  return out;
}

std::string recordTimeWithYear(const measurement::TimeRecord& r, uint16_t year) {
  std::string t = viewer::data::formatRecordTime(r);  // " 5 мар 07:04:09"
  if (!t.empty() && t.front() == ' ') t.erase(0, 1);
  const auto space = t.rfind(' ');
  if (space == std::string::npos) return t;
  return t.substr(0, space) + " " + measurement::decimal(year) + t.substr(space);
}

std::string fixedText(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  std::string s = buf;
  for (char& c : s)
    if (c == ',') c = '.';
  return s;
}

std::vector<StatsLine> statsLines(const RangeStats& st) {
  std::vector<StatsLine> out;
  out.push_back({"Измерения", measurement::decimal(st.range.first) + " … " + measurement::decimal(st.range.last) +
                                  " (" + measurement::decimal(st.count) + ")"});
  out.push_back({"Период", recordTimeWithYear(st.start, st.startYear) + " — " + recordTimeWithYear(st.end, st.endYear) +
                               " (" + measurement::decimal(st.seconds) + " с)"});
  out.push_back({"Повреждённые измерения", measurementList(st.damaged)});
  std::string gaps;
  for (const DamagedRun& g : st.gaps)
    gaps += (gaps.empty() ? "" : "; ") + (g.first == g.last
                                              ? measurement::decimal(g.first)
                                              : measurement::decimal(g.first) + "–" + measurement::decimal(g.last));
  out.push_back({"Пропуски (время без собственной активности)", gaps.empty() ? "нет" : "измерения " + gaps});
  const std::string unit = " Бк/м3";
  if (!st.meanKnown) {
    out.push_back({"Средняя ОА", viewer::data::kUndefinedText});
  } else {
    out.push_back({"Средняя ОА", measurement::decimal(st.meanRounded) + unit});
  }
  if (st.extremesKnown) {
    out.push_back(
        {"Минимум", measurement::decimal(st.min) + unit + " (измерение " + measurement::decimal(st.minAt) + ")"});
    out.push_back(
        {"Максимум", measurement::decimal(st.max) + unit + " (измерение " + measurement::decimal(st.maxAt) + ")"});
  } else {
    out.push_back({"Минимум", viewer::data::kUndefinedText});
    out.push_back({"Максимум", viewer::data::kUndefinedText});
  }
  out.push_back({"Отсчёты N", measurement::decimal(st.counts)});
  out.push_back({"Счётная неопределённость", percent(st.countingRelative) + " стандартная, " +
                                                 percent(st.countingExpanded) + " расширенная (2/√N)"});
  out.push_back({"Приборная неопределённость δприб", percent(st.instrumentRelative)});
  out.push_back({"Формула", kUncertaintyFormulaText});
  if (st.meanKnown) {
    out.push_back({"Расширенная неопределённость U",
                   roundedText(st.expanded) + unit + " (" + percent(st.expandedRelative) + ")"});
    out.push_back({"ОА", roundedText(st.mean) + "±" + roundedText(st.expanded) + unit});
    out.push_back({"ЭРОА = " + fixedText(st.eroaFactor, 2) + " × ОА",
                   roundedText(st.eroa) + "±" + roundedText(st.eroaExpanded) + unit});
  } else {
    out.push_back({"Расширенная неопределённость U", viewer::data::kUndefinedText});
    out.push_back({"ЭРОА = " + fixedText(st.eroaFactor, 2) + " × ОА", viewer::data::kUndefinedText});
  }
  return out;
}

std::vector<StatsLine> verdictLines(const RangeStats& st) {
  std::vector<StatsLine> out;
  for (const LevelVerdict& v : st.verdicts) {
    std::string text = verdictText(v.verdict);
    if (v.longerMeasurementDecides) text += "; " + std::string(kLongerMeasurementText);
    const double l = v.level.value;
    const std::string level = std::nearbyint(l) == l ? roundedText(l) : fixedText(l, 2);
    out.push_back({"Уровень " + levelKindText(v.level.kind) + " " + level + " Бк/м3", text});
  }
  return out;
}

}  // namespace rad::viewer::reports
