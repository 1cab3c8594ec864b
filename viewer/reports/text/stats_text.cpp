/*
 * Words the statistics of a range and the verdicts on its levels in Russian, and reads levels and
 * the kind of instrument error from typed text. Numbers take two routes: results are rounded to
 * the place set by their uncertainty, through resultDecimals and placeText, while entered figures
 * go through inputText without that rounding. statsLines and verdictLines put these pieces
 * together as name and value pairs in page order. The statistics and verdicts arrive already
 * decided; marginText picks the digits that let a reader check a verdict, not the verdict itself.
 * Nothing here keeps state between calls.
 */
#include "viewer/reports/text/stats_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "measurement/time_record.h"
#include "viewer/data/text/series_list.h"
#include "viewer/data/text/time_text.h"

namespace rad::viewer::reports {

namespace {

// For the text of a single number, since every dot is replaced. The dots must go first, because
// the test for zero looks for a comma: "-0.00" becomes "-0,00" and then "0,00", while "-1.50"
// becomes "−1,50".
std::string comma(std::string s) {
  for (char& c : s)
    if (c == '.') c = ',';
  // A typeset minus, and never a negative zero.
  if (s.size() > 1 && s.front() == '-')
    s = s.find_first_not_of("-0,") == std::string::npos ? s.substr(1) : "−" + s.substr(1);
  return s;
}

// A negative count gives a fraction, which is how roundedAt reaches tens and hundreds: for d = -1
// the scale is 0.1, and 1234 goes through 123.4 and 123 to 1230.
double scale(int decimals) { return std::pow(10.0, decimals); }

// x rounded to the place 10^-d (d below 0: tens, hundreds), halves to even.
double roundedAt(double x, int d) { return std::nearbyint(x * scale(d)) / scale(d); }

std::string placeText(double x, int d) {
  // Negative places need the whole-number branch below: printf takes a negative precision as none
  // given and would print six decimals.
  if (d >= 0) return comma(fixedText(roundedAt(x, d), d));
  return comma(measurement::decimal(static_cast<int64_t>(roundedAt(x, d))));
}

// The place of U's second significant figure (GUM 7.2.6), as a count of decimals.
int resultDecimals(double u) {
  // Zero, negative, NaN and infinite U have no significant figure to find, and log10 would give no
  // usable place; the value is then printed whole.
  if (!(u > 0) || !std::isfinite(u)) return 0;
  // U = 13.2 has its first figure in the tens, so d = 0 and it prints as 13; U = 0.456 gives d = 2
  // and 0,46; U = 1234 gives d = -2 and 1200.
  int d = 1 - static_cast<int>(std::floor(std::log10(u)));
  if (std::nearbyint(u * scale(d)) >= 100) --d;  // 99.6 rounds to 100: two figures are 1.0·10²
  return d;
}

// Takes a fraction, not a percentage: 0.153 prints as "15,3 %".
std::string percent(double relative) { return comma(fixedText(relative * 100, 1)) + " %"; }

std::string measurementList(const std::vector<int>& numbers) {
  std::string out;
  for (int n : numbers) out += (out.empty() ? "" : ", ") + measurement::decimal(n);
  return out;
}

std::string sourceText(const std::string& source) { return source.empty() ? "не указан" : source; }

std::string levelName(const ReferenceLevel& l) {
  const std::string what = levelKindText(l.kind) + " " + inputText(l.value) + " " + kUnit;
  // A norm is named as a limit on the annual mean, a control level is not; verdictLines words its
  // verdicts on the same distinction.
  return l.purpose == LevelPurpose::Norm ? "Норматив " + what + " (среднегодовая " + levelKindText(l.kind) + ")"
                                         : "Контрольный уровень " + what;
}

// The figures of a verdict as a reader redoes them: the sum and the difference of the
// printed value and U, with as many decimals as make them show what the unrounded
// figures decided (99.90 ≤ 100 is not printed as 87 + 13 = 100).
std::string marginText(const LevelVerdict& v) {
  const double lo = v.value - v.expanded, hi = v.value + v.expanded, l = v.level.value;
  // Starts at the place resultText would use and adds decimals from there. With value 86.94, U
  // 12.96 and level 100, whole numbers give 87 + 13 = 100 although the sum is 99.90; one decimal
  // gives 86,9 + 13,0 = 99,9 ≤ 100, and the search stops.
  int d = resultDecimals(v.expanded);
  for (; d < 6; ++d) {
    const double value = roundedAt(v.value, d), u = roundedAt(v.expanded, d);
    const double loT = roundedAt(value - u, d), hiT = roundedAt(value + u, d);
    // The rounded figures must satisfy the same inequality as the verdict, and may touch the level
    // only if the unrounded ones do. For Exceeds with 113.3, U 13.2 and level 100, the difference
    // 113 − 13 = 100 is not above 100, so the next place is tried and gives 100,1.
    const bool shows = v.verdict == Verdict::Conforms  ? hiT <= l && (hiT != l || hi == l)
                       : v.verdict == Verdict::Exceeds ? loT > l
                                                       : loT <= l && hiT > l && (loT != l || lo == l);
    if (shows) break;
  }
  // Rounded again from v because the search may end without a match; d is then 6, and the text is
  // printed with six decimals.
  const double rv = roundedAt(v.value, d), ru = roundedAt(v.expanded, d);
  const std::string value = placeText(rv, d), u = placeText(ru, d), level = inputText(l);
  const std::string sum = value + " + " + u + " = " + placeText(rv + ru, d);
  const std::string difference = value + " − " + u + " = " + placeText(rv - ru, d);
  // The last return words the undetermined case. verdictLines does not call this for NotAssessed
  // or NoValue, which have no comparison to show.
  switch (v.verdict) {
    case Verdict::Conforms: return sum + " ≤ " + level;
    case Verdict::Exceeds: return difference + " > " + level;
    default: break;
  }
  return difference + " ≤ " + level + " < " + sum;
}

}  // namespace

// The switch has no default, so a compiler can warn when a new verdict is left out; NoValue breaks
// out to the text at the end.
std::string verdictText(Verdict v) {
  switch (v) {
    case Verdict::Conforms: return kConformsText;
    case Verdict::Exceeds: return kExceedsText;
    case Verdict::Undetermined: return kUndeterminedText;
    case Verdict::NotAssessed: return kNotAssessedText;
    case Verdict::NoValue: break;
  }
  return "нет значения";
}

std::string levelKindText(LevelKind k) { return k == LevelKind::Eroa ? "ЭРОА" : "ОА"; }

std::string levelPurposeText(LevelPurpose p) { return p == LevelPurpose::Norm ? "норматив" : "контрольный уровень"; }

// Reads "kind:value" or "purpose:kind:value". "КУ:ЭРОА:200" gives a control level of 200 for ЭРОА.
// Spellings are compared exactly, so "Eroa" is refused although "eroa" and "EROA" are accepted.
std::optional<ReferenceLevel> parseReferenceLevel(std::string_view s) {
  ReferenceLevel level;
  const auto purposeEnd = s.find(':');
  // A second colon is what marks a purpose. "ОА:200" has one, so its first word is read as the
  // kind and the purpose stays at the default of ReferenceLevel.
  if (purposeEnd != std::string_view::npos && s.find(':', purposeEnd + 1) != std::string_view::npos) {
    const std::string_view purpose = s.substr(0, purposeEnd);
    if (purpose == "норматив" || purpose == "norm")
      level.purpose = LevelPurpose::Norm;
    else if (purpose == "КУ" || purpose == "контроль" || purpose == "control")
      level.purpose = LevelPurpose::ControlLevel;
    else
      return std::nullopt;
    // From here s starts at the kind, so that the search below finds the colon after it in both
    // forms.
    s.remove_prefix(purposeEnd + 1);
  }
  const auto colon = s.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view kind = s.substr(0, colon);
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

// The words written here must stay among those parseReferenceLevel accepts, or a level written out
// could not be read back. The value skips the comma and typeset minus that inputText applies for
// the page.
std::string referenceLevelText(const ReferenceLevel& level) {
  return std::string(level.purpose == LevelPurpose::Norm ? "норматив:" : "КУ:") + levelKindText(level.kind) + ":" +
         decimalText(level.value);
}

// All or nothing: one bad item refuses the whole text. Empty text counts as one empty item and is
// refused, not read as "no levels"; a semicolon at the end leaves such an item too.
std::optional<std::vector<ReferenceLevel>> parseReferenceLevels(std::string_view s) {
  std::vector<ReferenceLevel> out;
  for (std::size_t at = 0; at <= s.size();) {
    // Without a further semicolon find returns npos, which min cuts to the end of the text; at
    // then becomes size + 1 and the loop ends.
    const std::size_t end = std::min(s.find(';', at), s.size());
    std::string_view item = s.substr(at, end - at);
    while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
    const std::optional<ReferenceLevel> level = parseReferenceLevel(item);
    // Checked before the item is added, so a list one level too long is refused rather than cut
    // short.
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

std::optional<InstrumentErrorKind> parseInstrumentKind(std::string_view s) {
  if (s == "expanded" || s == "расширенная") return InstrumentErrorKind::Expanded;
  if (s == "limit" || s == "предел") return InstrumentErrorKind::PermissibleLimit;
  return std::nullopt;
}

// Gives the English of the two words that parseInstrumentKind accepts for each kind; the two
// functions must change together.
std::string instrumentKindName(InstrumentErrorKind k) {
  return k == InstrumentErrorKind::Expanded ? "expanded" : "limit";
}

std::string recordTimeWithYear(const measurement::TimeRecord& r, uint16_t year) {
  std::string t = viewer::data::formatRecordTime(r);  // " 5 мар 07:04:09"
  if (!t.empty() && t.front() == ' ') t.erase(0, 1);
  const auto space = t.rfind(' ');
  // The last space separates date from time, and the year goes in before it: "5 мар 07:04:09" with
  // 2026 becomes "5 мар 2026 07:04:09". A text without a space is returned without the year.
  if (space == std::string::npos) return t;
  return t.substr(0, space) + " " + measurement::decimal(year) + t.substr(space);
}

// snprintf writes the decimal separator of the current locale; it is turned back into a dot so
// that callers get one form whatever the locale. Text beyond 63 characters would be cut off by the
// buffer.
std::string fixedText(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  std::string s = buf;
  for (char& c : s)
    if (c == ',') c = '.';
  return s;
}

std::string inputText(double v) { return comma(decimalText(v)); }

// U alone sets the place for both numbers: 123.4 with U 13.2 prints as "123 ± 13", and 1234.5 with
// U 156 as "1230 ± 160".
std::string resultText(double value, double expanded) {
  const int d = resultDecimals(expanded);
  return placeText(value, d) + " ± " + placeText(expanded, d);
}

// Two significant figures, rounded up: 19476 s is 5.41 h and prints as "5,5".
std::string hoursText(double seconds) {
  const double h = seconds / 3600;
  if (!(h > 0) || !std::isfinite(h)) return "0";
  int d = 1 - static_cast<int>(std::floor(std::log10(h)));
  // Up, so that the time given is enough; 1e-9 keeps an exact figure from one more step.
  double up = std::ceil(h * scale(d) - 1e-9);
  // Rounding up may reach a third figure: 99.5 h becomes 100, so the place moves to tens, where
  // 9.95 goes up to 10 and prints as 100.
  if (up >= 100) up = std::ceil(h * scale(--d) - 1e-9);
  const double x = up / scale(d);
  return d > 0 ? comma(fixedText(x, d)) : measurement::decimal(static_cast<int64_t>(x));
}

// A quantity that is unknown keeps its line with the text for undefined, so a reader sees that it
// was not left out. Line names matter to callers: protocolSummaryLines looks for the damaged
// measurements by name.
std::vector<StatsLine> statsLines(const RangeStats& st) {
  std::vector<StatsLine> out;
  const std::string unit = std::string(" ") + kUnit;
  out.push_back({"Измерения", measurement::decimal(st.range.first) + " … " + measurement::decimal(st.range.last) +
                                  " (" + measurement::decimal(st.count) + ")"});
  out.push_back({"Период", st.periodKnown ? recordTimeWithYear(st.start, st.startYear) + " — " +
                                                recordTimeWithYear(st.end, st.endYear) + " (" +
                                                measurement::decimal(st.seconds) + " с)"
                                          : std::string(viewer::data::kUndefinedText) +
                                                " (в диапазоне нет измерения с верной отметкой времени)"});
  std::string damaged;
  std::vector<int> inside;
  // Damaged measurements fall into three groups, each listed once. For the range 10 … 20 with 9
  // before it, damaged 9, 10, 14 and 20, and 20 at the end, this keeps 10 and 14; 9 and 20 are
  // added separately with their explanations.
  for (const int d : st.damaged)
    if (d >= st.range.first && std::find(st.damagedAtEnd.begin(), st.damagedAtEnd.end(), d) == st.damagedAtEnd.end())
      inside.push_back(d);
  const auto add = [&](const std::string& part) { damaged += (damaged.empty() ? "" : "; ") + part; };
  if (!st.damagedBefore.empty()) {
    int firstGood = st.range.first;  // the damaged ones before it left their time to it
    while (std::find(st.damaged.begin(), st.damaged.end(), firstGood) != st.damaged.end()) ++firstGood;
    // Names the measurement that received the time and counts: if 9 and 10 are damaged in a range
    // starting at 10, that is 11.
    add(measurementList(st.damagedBefore) + " (до начала диапазона: время и отсчёты вошли в измерение " +
        measurement::decimal(firstGood) + ")");
  }
  if (!inside.empty()) add(measurementList(inside));
  if (!st.damagedAtEnd.empty())
    add(measurementList(st.damagedAtEnd) +
        (st.periodKnown ? " (в конце диапазона: время и отсчёты относятся к измерению после него, в среднее не вошли)"
                        : ""));
  if (damaged.empty()) damaged = "нет";
  out.push_back({"Повреждённые измерения", damaged});
  std::string gaps;
  // A run of one is written as "7", a longer one as "7–9".
  for (const DamagedRun& g : st.gaps)
    gaps += (gaps.empty() ? "" : "; ") + (g.first == g.last
                                              ? measurement::decimal(g.first)
                                              : measurement::decimal(g.first) + "–" + measurement::decimal(g.last));
  out.push_back({"Пропуски (время без собственной активности)", gaps.empty() ? "нет" : "измерения " + gaps});
  // Whole units here; the line for the period further down prints the same mean to the place of
  // its U, so the two may differ in digits.
  out.push_back({"Средняя ОА", st.meanKnown ? measurement::decimal(st.meanRounded) + unit
                                            : std::string(viewer::data::kUndefinedText)});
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
  // 1/√N has no value at N = 0, hence the check on the counts rather than on the mean.
  out.push_back({"Счётная неопределённость", st.counts > 0 ? percent(st.countingRelative) + " стандартная (1/√N)"
                                                           : std::string(viewer::data::kUndefinedText)});
  const bool expandedKind = st.instrumentKind == InstrumentErrorKind::Expanded;
  // The divisor named here is text only, while the figure comes from st.instrumentStandard, so the
  // two must agree: 15 % gives 7,5 % as an expanded uncertainty and 8,7 % as a permissible limit.
  std::string instrument = inputText(percentOf(st.instrumentRelative)) + " % — " +
                           (expandedKind ? "расширенная неопределённость, P = 0,95, стандартная δприб/2 = "
                                         : "предел допускаемой погрешности, стандартная δприб/√3 = ") +
                           percent(st.instrumentStandard) + "; источник: " + sourceText(st.instrumentSource);
  // Shown only for the untouched default without a source; naming a source removes the note even
  // if the figure is the same.
  if (st.instrumentSource.empty() && st.instrumentRelative == kDefaultInstrumentUncertainty)
    instrument +=
        " (15 % — погрешность показа программы, а не характеристика из описания типа или свидетельства о "
        "поверке прибора)";
  out.push_back({"Приборная неопределённость δприб", instrument});
  // The u(F)² term is printed only when an uncertainty of F was given, in step with the line on F
  // below, which says whether it was counted.
  out.push_back({"Формула", std::string("U = k × ОА × √(uприб² + 1/N), ЭРОА: U = k × ЭРОА × √(uприб² + 1/N") +
                                (st.factorUncertainty ? " + u(F)²" : "") + "), k = 2"});
  out.push_back({"Неопределённость", kCoverageText});
  out.push_back({"ОА за период измерений",
                 st.meanKnown ? resultText(st.mean, st.expanded) + unit + " (U = " + percent(st.expandedRelative) + ")"
                              : std::string(viewer::data::kUndefinedText)});
  std::string factor = inputText(st.eroaFactor) + " (принят; источник: " + sourceText(st.factorSource) + "); ";
  factor += st.factorUncertainty ? "неопределённость F учтена: U(F) = " + inputText(*st.factorUncertainty) +
                                       " (k = 2), u(F) = " + percent(st.factorStandard)
                                 : std::string("неопределённость F не задана и не учтена");
  out.push_back({"Коэффициент равновесия F", factor});
  // The name itself contains F, so this line cannot be found by a fixed name.
  out.push_back({"Расчётная ЭРОА за период измерений при принятом F = " + inputText(st.eroaFactor),
                 st.meanKnown
                     ? resultText(st.eroa, st.eroaExpanded) + unit + " (U = " + percent(st.eroaExpandedRelative) + ")"
                     : std::string(viewer::data::kUndefinedText)});
  out.push_back({"Торон", kThoronText});
  if (st.annual) {
    out.push_back({"Среднегодовая оценка", "Kсез = " + inputText(st.annual->seasonal) + ", коэффициент вариации " +
                                               inputText(percentOf(st.annual->variation)) +
                                               " % (источник: " + sourceText(st.annual->source) + ")"});
    out.push_back({"Среднегодовая ЭРОА = Kсез × ЭРОА", st.meanKnown ? resultText(st.annualEroa, st.annualEroaExpanded) +
                                                                          unit + " (в U входит и коэффициент вариации)"
                                                                    : std::string(viewer::data::kUndefinedText)});
  } else {
    out.push_back({"Среднегодовая оценка", "не выполнялась: сезонный коэффициент и коэффициент вариации не заданы"});
  }
  return out;
}

// The decision rule comes first, then one line per level in the order of st.verdicts.
std::vector<StatsLine> verdictLines(const RangeStats& st) {
  std::vector<StatsLine> out;
  out.push_back({"Правило принятия решения", kDecisionRuleText});
  for (const LevelVerdict& v : st.verdicts) {
    std::string text = verdictText(v.verdict);
    const std::string kind = levelKindText(v.level.kind);
    switch (v.verdict) {
      case Verdict::Conforms:
      case Verdict::Exceeds:
      case Verdict::Undetermined:
        // The wording says which mean was compared: the annual estimate, a period covering a year
        // when judged against a norm, or simply the period measured. marginText then adds the
        // figures.
        text += std::string(": ") + (v.basis == VerdictBasis::Annual ? "среднегодовая " : "") + kind +
                (v.basis == VerdictBasis::Annual ? ""
                 : st.coversYear && v.level.purpose == LevelPurpose::Norm
                     ? " за период измерений, охватывающий год (среднегодовая)"
                     : " за период измерений") +
                " " + marginText(v);
        break;
      case Verdict::NotAssessed:
        // Gives the measured result without setting it against the level, because a norm for the
        // annual mean cannot be decided from this period.
        text += ": норматив — для среднегодовой " + kind + ", а " + kind + " за период измерений (" +
                measurement::decimal(st.seconds) + " с) " +
                resultText(v.level.kind == LevelKind::Eroa ? st.eroa : st.mean,
                           v.level.kind == LevelKind::Eroa ? st.eroaExpanded : st.expanded) +
                " " + kUnit +
                "; для заключения нужны сезонный коэффициент и коэффициент вариации методики лаборатории "
                "(с источником) или измерения, охватывающие год";
        break;
      case Verdict::NoValue: break;
    }
    // More counts shrink the 1/N part of U but not the instrument's part, so a longer measurement
    // may or may not settle the matter. v.longer carries the counts and time needed; when it is
    // empty, the text says that no length decides.
    if (v.verdict == Verdict::Undetermined) {
      if (v.longer)
        text += std::string("; ") + kLongerMeasurementText + ": при той же средней нужно не менее " +
                measurement::decimal(v.longer->counts) + " отсчётов (сейчас " + measurement::decimal(st.counts) +
                "), около " + hoursText(v.longer->seconds) + " ч измерения при нынешней скорости счёта";
      else
        text += std::string("; ") + kNoLengthDecidesText;
    }
    out.push_back({levelName(v.level), text});
  }
  return out;
}

}  // namespace rad::viewer::reports
