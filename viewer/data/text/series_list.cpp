/*
 * Words the rows of the series list and the texts about sensitivity and unreadable files.
 * makeSeriesRow takes its facts from summarizeSeries and fills columns until the record count runs
 * out of things to say.
 */
#include "viewer/data/text/series_list.h"

#include "files/printable_name.h"
#include "files/texts/file_texts.h"
#include "measurement/series_summary.h"
#include "viewer/data/text/time_text.h"

namespace rad::viewer::data {

using measurement::decimal;

std::string sensitivityNumber(uint16_t sensitivity) {
  // Integer arithmetic keeps the locale out; the padding makes 5 read "0.05", not "0.5".
  return decimal(sensitivity / 100) + "." + files::zeroPadded(sensitivity % 100, 2);
}

std::string sensitivityText(uint16_t sensitivity) { return sensitivityNumber(sensitivity) + kSensitivityUnit; }

std::string cannotOpenMessage(const std::string& path, const std::optional<files::FileFault>& reason) {
  std::string text = "Невозможно открыть файл " + files::printableName(path);
  if (reason) text += ": " + files::faultReason(*reason);
  return text;
}

SeriesRow makeSeriesRow(const measurement::SeriesIndex& index, std::size_t k) {
  const measurement::SeriesSummary s = measurement::summarizeSeries(index, k);
  SeriesRow row;
  row[0] = decimal(static_cast<int64_t>(k));
  row[1] = decimal(s.number);
  if (s.recordCount == 0) {
    row[2] = kUndefinedText;
    row[3] = kUndefinedText;
    return row;
  }
  row[2] = s.firstValid ? formatRecordTime(s.first) : kFileErrorText;
  // A lone record has a start but no end. The activity stays an empty string, while two or more
  // records without a mean show the undefined word.
  if (s.recordCount <= 1) {
    row[3] = kUndefinedText;
    return row;
  }
  row[3] = s.lastValid ? formatRecordTime(s.last) : kFileErrorText;
  row[4] = s.meanActivity ? decimal(*s.meanActivity) : kUndefinedText;
  return row;
}

}  // namespace rad::viewer::data
