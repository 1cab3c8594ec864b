#include "csv_export.h"

#include <algorithm>

namespace rad {

std::string IsoDateTime(int year, const TTimeRecord& r) {
  if (CheckDateTime(year, r) != DateTimeCheck::Ok) return {};
  std::string y = Dec(year);
  if (y.size() < 4) y = std::string(4 - y.size(), '0') + y;
  return y + "-" + Two(r.Month) + "-" + Two(r.Day) + "T" + Two(r.Hour) + ":" + Two(r.Minute) + ":" + Two(r.Second);
}

std::string BuildCsv(const DecodedSeries& s, const MeasRange& range) {
  std::string out = kCsvHeader;
  out += "\r\n";
  const int last = std::min<int>(range.last, s.MeasCount);
  for (int i = std::max(range.first, 1); i <= last; ++i) {
    const auto u = static_cast<std::size_t>(i);
    out += Dec(i);
    out += ',';
    out += IsoDateTime(s.RecYear[u - 1], s.Rec[u - 1]);
    out += ',';
    out += IsoDateTime(s.RecYear[u], s.Rec[u]);
    out += ',';
    out += Dec(s.ElapsedSec[u] - s.ElapsedSec[u - 1]);
    out += ',';
    if (s.ActivityKnown[u]) {
      out += Dec(s.Activity[u]);
      out += ',';
      out += Dec(ActivityError(s.Activity[u]));
    } else {
      out += ',';
    }
    out += "\r\n";
  }
  return out;
}

}  // namespace rad
