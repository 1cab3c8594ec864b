/*
 * Writes a range of the measurement table as a text report under a short header. One template
 * composes the lines and passes each to a callback: buildReportLines collects them, while
 * buildReportBytes appends CR LF to each for saveReport to write. A change of layout in the
 * template therefore reaches the list and the saved file alike.
 */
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

namespace {

// Each line of the report in turn, so that the whole file is made without a list of them.
template <typename Emit>
void eachReportLine(const ReportHeader& h, const viewer::data::MeasurementTable& table, const MeasRange& range,
                    Emit&& emit) {
  // Cells become code page 1251 before they are padded, so that a Cyrillic letter is one byte when
  // columns are measured; `line` converts the finished text.
  auto cell = [&](int col, int row) { return utf8ToCp1251(table.cell(col, row)); };
  auto line = [&](const std::string& l) { emit(toDosCyrillic(l)); };
  line(utf8ToCp1251(h.title));
  line(utf8ToCp1251(viewer::data::kInstrumentNumberLabel) + measurement::decimal(h.instrumentNumber));
  line(utf8ToCp1251(viewer::data::kReportSensitivityLabel + viewer::data::sensitivityNumber(h.sensitivity) +
                    viewer::data::kSensitivityUnit));
  line(utf8ToCp1251(viewer::data::kMeanActivityLabel + h.meanText + viewer::data::kActivityUnit));
  line(padRight(cell(0, 0), 8) + padRight(cell(1, 0), 19) + padRight(cell(2, 0), 19) + cell(3, 0) + ",    " +
       cell(4, 0) + ",c");
  // 46 is 8 + 19 + 19, the padded width of the first three headings, so the unit stands under the
  // fourth.
  line(std::string(46, ' ') + utf8ToCp1251(viewer::data::kActivityUnitCaption));
  // Row 0 holds the headings, so a range from 0 still starts at row 1; with 31 rows the last one
  // written is 30, however large range.last is.
  for (int r = std::max(range.first, 1); r <= range.last && r < table.rowCount(); ++r)
    line(padRight(cell(0, r), 7) + padRight(cell(1, r), 19) + padRight(cell(2, r), 19) + padRight(cell(3, r), 18) +
         cell(4, r));
}

}  // namespace

std::vector<std::string> buildReportLines(const ReportHeader& h, const viewer::data::MeasurementTable& table,
                                          const MeasRange& range) {
  std::vector<std::string> lines;
  eachReportLine(h, table, range, [&](std::string l) { lines.push_back(std::move(l)); });
  return lines;
}

std::string buildReportBytes(const ReportHeader& h, const viewer::data::MeasurementTable& table,
                             const MeasRange& range) {
  std::string out;
  eachReportLine(h, table, range, [&](const std::string& l) {
    out += l;
    out += "\r\n";
  });
  return out;
}

// The range is checked before any bytes are built, so a refused one never reaches files::saveFile.
WriteResult saveReport(const std::string& path, const ReportHeader& h, const viewer::data::MeasurementTable& table,
                       const MeasRange& range, std::span<const files::FileId> protect) {
  // An empty range (last < first) writes the header alone; rows that do not exist are refused.
  if (range.first <= range.last && !rangeInside(range, table.rowCount() - 1))
    return {false, viewer::data::kRangeOutsideTableText};
  return files::worded(files::saveFile(path, buildReportBytes(h, table, range), protect));
}

}  // namespace rad::viewer::reports
