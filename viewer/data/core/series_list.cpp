#include "series_list.h"

#include "printable_name.h"

namespace rad {

std::string SensitivityNumber(uint16_t sensitivity) {
  return Dec(sensitivity / 100) + "." + Two(sensitivity % 100);
}

std::string SensitivityText(uint16_t sensitivity) { return SensitivityNumber(sensitivity) + kSensitivityUnit; }

std::string CannotOpenMessage(const std::string& path, const std::string& reason) {
  std::string text = "Невозможно открыть файл " + files::PrintableName(path);
  if (!reason.empty()) text += ": " + reason;
  return text;
}

std::string BaseName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

SeriesRow MakeSeriesRow(const SeriesIndex& index, std::size_t k) {
  SeriesRow row;
  row[0] = Dec(static_cast<int64_t>(k));
  row[1] = Dec(index.SeriesNumber(k));
  const uint16_t count = index.SeriesRecCount(k);
  if (count == 0) {
    // A block that ended before its first record has neither start nor end.
    row[2] = kUndefinedText;
    row[3] = kUndefinedText;
    return row;
  }
  const int year = 2000 + index.SeriesYear(k);
  const TTimeRecord& first = index.SeriesRec(k, 0);
  bool valid = CheckDateTime(year, first) == DateTimeCheck::Ok;
  row[2] = valid ? FormatRecordTime(first) : kFileErrorText;
  if (count <= 1) {
    row[3] = kUndefinedText;
    return row;
  }
  const TTimeRecord& last = index.SeriesRec(k, count - 1u);
  const int lastYear = year + (last.Month < first.Month ? 1 : 0);
  const bool lastValid = CheckDateTime(lastYear, last) == DateTimeCheck::Ok;
  row[3] = lastValid ? FormatRecordTime(last) : kFileErrorText;
  valid = valid && lastValid;
  if (!valid) {
    row[4] = kUndefinedText;
    return row;
  }
  const int64_t span = RecordSeconds(lastYear, last) - RecordSeconds(year, first);
  // No span, a negative one or no sensitivity: the mean has no value.
  if (span <= 0 || index.Sensitivity == 0) {
    row[4] = kUndefinedText;
    return row;
  }
  row[4] = Dec(RoundDivHalfEven(int64_t{count - 1} * 1'280'000'000, span * index.Sensitivity));
  return row;
}

}  // namespace rad
