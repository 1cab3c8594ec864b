#include "viewer/reports/core/csv_export.h"

#include <algorithm>

#include "files/printable_name.h"
#include "measurement/history.h"
#include "output/csv_writer.h"

namespace rad::viewer::reports {

std::string isoDateTime(int year, const measurement::TimeRecord& r) {
  if (measurement::checkDateTime(year, r) != measurement::DateTimeCheck::Ok) return {};
  using files::zeroPadded;
  return zeroPadded(year, 4) + "-" + zeroPadded(r.month, 2) + "-" + zeroPadded(r.day, 2) + "T" + zeroPadded(r.hour, 2) +
         ":" + zeroPadded(r.minute, 2) + ":" + zeroPadded(r.second, 2);
}

std::string buildCsv(const measurement::DecodedSeries& s, const MeasRange& range, output::CsvStyle style) {
  output::CsvWriter csv(kCsvHeader, output::csvDialect(style, output::LineEnd::CrLf));
  const int last = std::min<int>(range.last, s.measCount);
  for (int i = std::max(range.first, 1); i <= last; ++i) {
    const auto u = static_cast<std::size_t>(i);
    csv.field(i)
        .field(isoDateTime(measurement::startYear(s, u), measurement::startRecord(s, u)))
        .field(isoDateTime(s.recordYear[u], s.records[u]))
        .field(measurement::exposureSec(s, u));
    if (s.activityKnown[u])
      csv.field(s.activity[u]).field(measurement::activityError(s.activity[u]));
    else
      csv.empty().empty();
    csv.endRow();
  }
  return csv.take();
}

}  // namespace rad::viewer::reports
