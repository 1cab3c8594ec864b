#pragma once
// An instrument's record in the archive over a period, as the viewer shows it: the
// period a person picks, the measurements with their series, first source file and
// conflict mark, and the title that names both. Plain C++: no Qt.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "archive/core/archive.h"
#include "measurement/history.h"

namespace rad::viewer::archive {

// The presets count back from the end of the instrument's last measurement in the
// archive, not from the computer's clock: a station that has been down for a fortnight
// still shows its last week, and the gap since then is no emptier for it.
enum class Period { LastWeek, LastMonth, LastYear, All, Between };

struct PeriodChoice {
  Period period = Period::LastMonth;
  std::optional<int64_t> fromCode, toCode;  // Between: codes YYYYMMDDhhmmss, from inclusive, to exclusive
};

// The codes a period covers; `lastCode` is the end of the instrument's last measurement.
struct CodeSpan {
  std::optional<int64_t> from, to;  // from inclusive, to exclusive; nullopt: open
};
CodeSpan periodSpan(const PeriodChoice& choice, int64_t lastCode);

// The measurements of one instrument whose start lies in `span`, by start, handed on
// one at a time as they are read; two queries whatever their number.
void eachHistoryMeasurement(rad::archive::Archive& archive, uint16_t instrument, const CodeSpan& span,
                            const std::function<void(const measurement::HistoryMeasurement&)>& each);
std::vector<measurement::HistoryMeasurement> loadHistory(rad::archive::Archive& archive, uint16_t instrument,
                                                         const CodeSpan& span);
// The same as one series (its title empty), built as they are read: only the series
// is held, the archive's rows never are.
measurement::DecodedSeries loadHistorySeries(rad::archive::Archive& archive, uint16_t instrument, const CodeSpan& span);

// "Прибор 1234, последние 7 дней: с 08.03.2004 по 15.03.2004" (the dates of the
// measurements found; the period's bounds when there are none).
std::string historyTitle(uint16_t instrument, const PeriodChoice& choice, const CodeSpan& span,
                         const measurement::DecodedSeries& s);

}  // namespace rad::viewer::archive
