#include "viewer/reports/core/csv_export.h"

#include <algorithm>

#include "files/printable_name.h"
#include "measurement/history.h"

namespace rad::viewer::reports {

std::string isoDateTime(int year, const measurement::TimeRecord& r) {
  if (measurement::checkDateTime(year, r) != measurement::DateTimeCheck::Ok) return {};
  using files::zeroPadded;
  return zeroPadded(year, 4) + "-" + zeroPadded(r.month, 2) + "-" + zeroPadded(r.day, 2) + "T" + zeroPadded(r.hour, 2) +
         ":" + zeroPadded(r.minute, 2) + ":" + zeroPadded(r.second, 2);
}

std::string buildCsv(const measurement::DecodedSeries& s, const MeasRange& range) {
  std::string out = kCsvHeader;
  out += "\r\n";
  const int last = std::min<int>(range.last, s.measCount);
  for (int i = std::max(range.first, 1); i <= last; ++i) {
    const auto u = static_cast<std::size_t>(i);
    out += measurement::decimal(i);
    out += ',';
    out += isoDateTime(measurement::startYear(s, u), measurement::startRecord(s, u));
    out += ',';
    out += isoDateTime(s.recordYear[u], s.records[u]);
    out += ',';
    out += measurement::decimal(measurement::exposureSec(s, u));
    out += ',';
    if (s.activityKnown[u]) {
      out += measurement::decimal(s.activity[u]);
      out += ',';
      out += measurement::decimal(measurement::activityError(s.activity[u]));
    } else {
      out += ',';
    }
    out += "\r\n";
  }
  return out;
}

}  // namespace rad::viewer::reports
