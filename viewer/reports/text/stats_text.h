#pragma once
// The words and numbers people read for the statistics of a range: the lines of
// radreport --stats and of the protocol. Plain C++.
//
// One rule for every number: an input is written as it was given, a result with its
// U rounded to two significant figures and the value to the same place, a decimal
// comma throughout, units as ГОСТ 8.417 writes them.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/reports/core/range_stats.h"

namespace rad::viewer::reports {

inline constexpr const char* kConformsText = "соответствует";
inline constexpr const char* kExceedsText = "не соответствует";
inline constexpr const char* kUndeterminedText = "не определено";
inline constexpr const char* kNotAssessedText = "заключение не выносится";
inline constexpr const char* kUnit = "Бк/м³";
inline constexpr const char* kCoverageText = "U — расширенная неопределённость, k = 2, P ≈ 0,95";
inline constexpr const char* kDecisionRuleText =
    "приёмка с защитной полосой, равной U (ГОСТ ISO/IEC 17025-2019, п. 7.1.3, 7.8.6): «соответствует», если "
    "значение + U ≤ L; «не соответствует», если значение − U > L; иначе «не определено»";
inline constexpr const char* kThoronText = "не измерялся; ЭРОА торона не определялась и в результат не входит";
inline constexpr const char* kLongerMeasurementText = "более длительное измерение может решить";
inline constexpr const char* kNoLengthDecidesText =
    "длительность измерения не решит: составляющие, не убывающие со временем, уже шире запаса до уровня";

std::string verdictText(Verdict v);
std::string levelKindText(LevelKind k);        // "ЭРОА" / "ОА"
std::string levelPurposeText(LevelPurpose p);  // "норматив" / "контрольный уровень"

// "ЭРОА:100" or "норматив:ЭРОА:100" (a norm: the stricter reading of a bare level),
// "КУ:ОА:300", "control:oa:300"; a valid value or nothing.
std::optional<ReferenceLevel> parseReferenceLevel(std::string_view s);
std::string referenceLevelText(const ReferenceLevel& level);  // "норматив:ЭРОА:100"
// Levels separated by ";" (blanks around them ignored): one at least, at most
// kMaxReferenceLevels, each valid; nothing otherwise.
std::optional<std::vector<ReferenceLevel>> parseReferenceLevels(std::string_view s);
std::string referenceLevelsText(const std::vector<ReferenceLevel>& levels);  // "норматив:ЭРОА:100; КУ:ОА:300"
// "expanded"/"расширенная" or "limit"/"предел"; nothing otherwise.
std::optional<InstrumentErrorKind> parseInstrumentKind(std::string_view s);
std::string instrumentKindName(InstrumentErrorKind k);  // "expanded" / "limit", as stored
// "5 мар 2003 07:04:09"
std::string recordTimeWithYear(const measurement::TimeRecord& r, uint16_t year);
// A real value with `decimals` digits after the point (a point, whatever the locale).
std::string fixedText(double v, int decimals);
// A number as it was given, with a decimal comma: 0.065 is «0,065».
std::string inputText(double v);
// A result and its U by the rounding rule: 1557.3 ± 236.2 is «1560 ± 240».
std::string resultText(double value, double expanded);
// Hours rounded up to two significant figures: 57.2 is «58», 0.531 is «0,54».
std::string hoursText(double seconds);

// "Название: значение" lines, in the order the protocol shows them.
struct StatsLine {
  std::string name;
  std::string value;
};
std::vector<StatsLine> statsLines(const RangeStats& st);
// The decision rule, then one line per reference level with the figures of its verdict:
// "Норматив ЭРОА 100 Бк/м³ (среднегодовая): соответствует: 78 + 12 = 90 ≤ 100".
std::vector<StatsLine> verdictLines(const RangeStats& st);

}  // namespace rad::viewer::reports
