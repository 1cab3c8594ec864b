#pragma once
// The words of the network's status: states, why a row is not normal, the results
// of downloads. Plain C++: no Qt.
#include <string>

#include "archive/core/archive.h"
#include "stations/core/station_status.h"

namespace rad::stations {

std::string stateText(State s);  // "норма", "внимание", "тревога", "нет данных"
// "нет попыток загрузки 30 ч", …: the rule with the row's figure.
std::string reasonText(Reason r, const InstrumentStatus& row, const StatusThresholds& t);
// "новые данные", "нового нет", "неполная", "не удалась, код 3".
std::string attemptResultText(archive::DownloadAttempt::Result result, int exitStatus);
// "5 мин", "3 ч", "2 сут": how long, rounded down to its largest unit.
std::string durationText(int64_t seconds);

// `v` with `digits` after a decimal comma, as Russian prose writes it: "1,5".
std::string decimalText(double v, int digits);

// The columns of an instrument's status, in radarchive status's order (the viewer's
// summary shows the same).
enum class StatusColumn {
  Instrument,
  Station,
  Status,
  LastAttempt,
  Result,
  LastMeasurement,
  Offset,
  Drift,
  SinceLast,
  Conflicts,
  DayMean,
  MonthMean,
  Reasons
};
inline constexpr int kStatusColumnCount = static_cast<int>(StatusColumn::Reasons) + 1;
// "прибор", "последняя загрузка", "среднее 24 ч, Бк/м³", …
std::string statusColumnTitle(StatusColumn column);

// A mean ± U with a verdict for each level: on one line of text ("78±12; соответствует;
// не определено", "—" when unknown) or in a table's cell ("78 ± 12:", and under it
// "соответствует / не определено"; empty when unknown).
enum class MeanLayout { Line, Cell };
std::string meanVerdictsText(const MeanFigures& m, MeanLayout layout);

}  // namespace rad::stations
