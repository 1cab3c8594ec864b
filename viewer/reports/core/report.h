#pragma once
// The text report: a range of the measurement table with a short header, in code
// page 866, lines ended by CR LF. Plain C++: no Qt.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/safe_file.h"
#include "files/texts/file_texts.h"
#include "measurement/decode.h"
#include "measurement/series_index.h"
#include "viewer/data/text/decode_text.h"
#include "viewer/reports/core/range.h"

namespace rad::viewer::reports {

// What the report and the table printout say about the instrument and the series (UTF-8).
struct ReportHeader {
  std::string title;  // seriesTitle
  uint16_t instrumentNumber = 0;
  uint16_t sensitivity = 0;  // hundredths of 10^-5
  std::string meanText;      // "40±6", or the undefined word
};
ReportHeader makeReportHeader(const measurement::SeriesIndex& index, const measurement::DecodedSeries& s);

// The lines of the report in code page 866, without line ends. Rows outside the
// table are left out; an empty range (last < first) gives the six header lines only.
std::vector<std::string> buildReportLines(const ReportHeader& h, const viewer::data::MeasurementTable& table,
                                          const MeasRange& range);
// The whole file: every line followed by CR LF.
std::string buildReportBytes(const ReportHeader& h, const viewer::data::MeasurementTable& table,
                             const MeasRange& range);

using WriteResult = files::Outcome;

// buildReportBytes saved under the save rules (files::saveFile); `protect` names the
// files never written (the measurement file being shown). A range outside the table
// is refused.
WriteResult saveReport(const std::string& path, const ReportHeader& h, const viewer::data::MeasurementTable& table,
                       const MeasRange& range, std::span<const files::FileId> protect = {});

}  // namespace rad::viewer::reports
