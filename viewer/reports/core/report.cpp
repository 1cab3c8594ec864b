#include "report.h"

#include <algorithm>

#include "codepage.h"
#include "series_list.h"
#include "time_record.h"

namespace rad {

ReportHeader MakeReportHeader(const SeriesIndex& index, const DecodedSeries& s) {
  return {s.SeriesTitle, index.InstrumentNumber, s.Sensitivity, MeanActivityText(s)};
}

std::vector<std::string> BuildReportLines(const ReportHeader& h, const MeasurementTable& table,
                                          const MeasRange& range) {
  auto cell = [&](int col, int row) { return Utf8ToCp1251(table.cell(col, row)); };
  std::vector<std::string> lines;
  lines.push_back(Utf8ToCp1251(h.title));
  lines.push_back(Utf8ToCp1251("Номер прибора ") + Dec(h.instrumentNumber));
  lines.push_back(Utf8ToCp1251("чувствительность=" + SensitivityNumber(h.sensitivity) + kSensitivityUnit));
  lines.push_back(Utf8ToCp1251("ЭРОА=" + h.meanText + " Бк/м3"));
  lines.push_back(PadRight(cell(0, 0), 8) + PadRight(cell(1, 0), 19) + PadRight(cell(2, 0), 19) +
                  cell(3, 0) + ",    " + cell(4, 0) + ",c");
  lines.push_back(std::string(46, ' ') + Utf8ToCp1251("(Бк/м3)"));
  for (int r = std::max(range.first, 1); r <= range.last && r < table.rowCount(); ++r)
    lines.push_back(PadRight(cell(0, r), 7) + PadRight(cell(1, r), 19) + PadRight(cell(2, r), 19) +
                    PadRight(cell(3, r), 18) + cell(4, r));
  for (std::string& line : lines) line = ToDosCyrillic(line);
  return lines;
}

std::string BuildReportBytes(const ReportHeader& h, const MeasurementTable& table,
                             const MeasRange& range) {
  std::string out;
  for (const std::string& line : BuildReportLines(h, table, range)) {
    out += line;
    out += "\r\n";
  }
  return out;
}

WriteResult SaveReport(const std::string& path, const ReportHeader& h, const MeasurementTable& table,
                       const MeasRange& range, std::span<const files::FileId> protect) {
  // An empty range (last < first) writes the header alone; rows that do not exist are refused.
  if (range.first <= range.last && !RangeInside(range, table.rowCount() - 1))
    return {false, "диапазон вне таблицы измерений"};
  return files::SaveFile(path, BuildReportBytes(h, table, range), protect);
}

}  // namespace rad
