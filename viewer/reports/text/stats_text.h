#pragma once
// The words and numbers people read for the statistics of a range: the lines of
// radreport --stats and of the protocol. Plain C++.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/reports/core/range_stats.h"

namespace rad::viewer::reports {

inline constexpr const char* kBelowLevelText = "ниже уровня";
inline constexpr const char* kAboveLevelText = "выше уровня";
inline constexpr const char* kUndeterminedText = "не установлено: уровень внутри интервала неопределённости";
inline constexpr const char* kLongerMeasurementText =
    "более длительное измерение позволит решить (счётная составляющая больше приборной)";
inline constexpr const char* kUncertaintyFormulaText = "U = ОА × √(δприб² + (2/√N)²), N = 128 × n отсчётов";

std::string verdictText(Verdict v);
std::string levelKindText(LevelKind k);  // "ЭРОА" / "ОА"

// "ЭРОА:100", "eroa:100", "ОА:300", "oa:300"; a valid value or nothing.
std::optional<ReferenceLevel> parseReferenceLevel(std::string_view s);
std::string referenceLevelText(const ReferenceLevel& level);  // "ЭРОА:100"
// Levels separated by ";" (blanks around them ignored): one at least, at most
// kMaxReferenceLevels, each valid; nothing otherwise.
std::optional<std::vector<ReferenceLevel>> parseReferenceLevels(std::string_view s);
std::string referenceLevelsText(const std::vector<ReferenceLevel>& levels);  // "ЭРОА:100; ЭРОА:200"
// "5 мар 2003 07:04:09"
std::string recordTimeWithYear(const measurement::TimeRecord& r, uint16_t year);
// A real value with `decimals` digits after the point (a point, whatever the locale).
std::string fixedText(double v, int decimals);

// "Название: значение" lines, in the order the protocol shows them.
struct StatsLine {
  std::string name;
  std::string value;
};
std::vector<StatsLine> statsLines(const RangeStats& st);
// One line per reference level: "ЭРОА 100 Бк/м3: ниже уровня".
std::vector<StatsLine> verdictLines(const RangeStats& st);

}  // namespace rad::viewer::reports
