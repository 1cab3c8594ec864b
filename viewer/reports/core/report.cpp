#include "viewer/reports/core/report.h"

#include <algorithm>

#include "measurement/time_record.h"
#include "viewer/data/text/decode_text.h"
#include "viewer/data/text/series_list.h"
#include "viewer/reports/core/codepage.h"

namespace rad::viewer::reports {

ReportHeader makeReportHeader(const measurement::SeriesIndex& index, const measurement::DecodedSeries& s) {
  return {s.seriesTitle, index.instrumentNumber, s.sensitivity, viewer::data::meanActivityText(s)};
}

std::vector<std::string> buildReportLines(const ReportHeader& h, const viewer::data::MeasurementTable& table,
                                          const MeasRange& range) {
  auto cell = [&](int col, int row) { return utf8ToCp1251(table.cell(col, row)); };
  std::vector<std::string> lines;
  lines.push_back(utf8ToCp1251(h.title));
  lines.push_back(utf8ToCp1251(viewer::data::kInstrumentNumberLabel) + measurement::decimal(h.instrumentNumber));
  lines.push_back(utf8ToCp1251(viewer::data::kReportSensitivityLabel + viewer::data::sensitivityNumber(h.sensitivity) +
                               viewer::data::kSensitivityUnit));
  lines.push_back(utf8ToCp1251(viewer::data::kMeanActivityLabel + h.meanText + viewer::data::kActivityUnit));
  lines.push_back(padRight(cell(0, 0), 8) + padRight(cell(1, 0), 19) + padRight(cell(2, 0), 19) + cell(3, 0) + ",    " +
                  cell(4, 0) + ",c");
  lines.push_back(std::string(46, ' ') + utf8ToCp1251(viewer::data::kActivityUnitCaption));
  for (int r = std::max(range.first, 1); r <= range.last && r < table.rowCount(); ++r)
    lines.push_back(padRight(cell(0, r), 7) + padRight(cell(1, r), 19) + padRight(cell(2, r), 19) +
                    padRight(cell(3, r), 18) + cell(4, r));
  for (std::string& line : lines) line = toDosCyrillic(line);
  return lines;
}

std::string buildReportBytes(const ReportHeader& h, const viewer::data::MeasurementTable& table,
                             const MeasRange& range) {
  std::string out;
  for (const std::string& line : buildReportLines(h, table, range)) {
    out += line;
    out += "\r\n";
  }
  return out;
}

WriteResult saveReport(const std::string& path, const ReportHeader& h, const viewer::data::MeasurementTable& table,
                       const MeasRange& range, std::span<const files::FileId> protect) {
  // An empty range (last < first) writes the header alone; rows that do not exist are refused.
  if (range.first <= range.last && !rangeInside(range, table.rowCount() - 1))
    return {false, viewer::data::kRangeOutsideTableText};
  return files::worded(files::saveFile(path, buildReportBytes(h, table, range), protect));
}

}  // namespace rad::viewer::reports
