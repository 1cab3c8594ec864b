#pragma once
// A decoded series as UTF-8 CSV for spreadsheets and scripts. Plain C++: no Qt.
#include <string>

#include "measurement/decode.h"
#include "output/csv_writer.h"
#include "viewer/reports/core/range.h"

namespace rad::viewer::reports {

inline constexpr const char* kCsvHeader = "number,start,end,exposure_s,activity_bq_m3,error_bq_m3";

// "2004-01-01T00:10:00", or empty when the record is no calendar date-time in its year.
std::string isoDateTime(int year, const measurement::TimeRecord& r);

// Header row and one row per measurement of the range, each ended by CR LF (RFC 4180)
// in either dialect. A measurement without activity has empty activity and error fields.
std::string buildCsv(const measurement::DecodedSeries& s, const MeasRange& range,
                     output::CsvStyle style = output::CsvStyle::Plain);

}  // namespace rad::viewer::reports
