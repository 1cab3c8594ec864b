/*
 * Builds the texts shown for a parsed series and for the instrument's sensitivity. A row is filled
 * from left to right out of the index, each record passing checkDateTime before its seconds are
 * taken, and is returned early once nothing further can be worked out.
 */
#include "viewer/data/core/series_list.h"

#include "files/printable_name.h"

namespace rad::viewer::data {

std::string sensitivityNumber(uint16_t sensitivity) {
  // Padding the remainder keeps 1205 as "12.05" rather than "12.5".
  return decimal(sensitivity / 100) + "." + files::zeroPadded(sensitivity % 100, 2);
}

std::string sensitivityText(uint16_t sensitivity) { return sensitivityNumber(sensitivity) + kSensitivityUnit; }

std::string cannotOpenMessage(const std::string& path, const std::string& reason) {
  std::string text = "Невозможно открыть файл " + files::printableName(path);
  if (!reason.empty()) text += ": " + reason;
  return text;
}

SeriesRow makeSeriesRow(const SeriesIndex& index, std::size_t k) {
  SeriesRow row;
  row[0] = decimal(static_cast<int64_t>(k));
  row[1] = decimal(index.seriesNumber(k));
  const uint16_t count = index.seriesRecCount(k);
  if (count == 0) {
    // A block that ended before its first record has neither start nor end.
    row[2] = kUndefinedText;
    row[3] = kUndefinedText;
    return row;
  }
  const int year = 2000 + index.seriesYear(k);
  const TimeRecord& first = index.seriesRec(k, 0);
  bool valid = checkDateTime(year, first) == DateTimeCheck::Ok;
  row[2] = valid ? formatRecordTime(first) : kFileErrorText;
  if (count <= 1) {
    row[3] = kUndefinedText;
    return row;
  }
  const TimeRecord& last = index.seriesRec(k, count - 1u);
  // Only the first and last months are compared, so December to January reads as one year further.
  const int lastYear = year + (last.month < first.month ? 1 : 0);
  const bool lastValid = checkDateTime(lastYear, last) == DateTimeCheck::Ok;
  row[3] = lastValid ? formatRecordTime(last) : kFileErrorText;
  valid = valid && lastValid;
  if (!valid) {
    row[4] = kUndefinedText;
    return row;
  }
  const int64_t span = recordSeconds(lastYear, last) - recordSeconds(year, first);
  // No span, a negative one or no sensitivity: the mean has no value.
  if (span <= 0 || index.sensitivity == 0) {
    row[4] = kUndefinedText;
    return row;
  }
  // A series of n records bounds n - 1 intervals: two records 300 s apart at sensitivity 1000 give
  // 1280000000 / 300000 = 4266.67, shown as 4267.
  row[4] = decimal(roundDivHalfEven(int64_t{count - 1} * 1'280'000'000, span * index.sensitivity));
  return row;
}

}  // namespace rad::viewer::data
