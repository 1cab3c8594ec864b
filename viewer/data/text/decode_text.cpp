/*
 * Puts a decoded series into words for the viewer. decodeSeries runs the measurement decoder and
 * adds the title and the messages. MeasurementTable is then filled from the same DecodedSeries and
 * keeps only a pointer to it, so each cell is worded from the series' current contents when asked
 * for. Values that could not be computed read as kUndefinedText throughout.
 */
#include "viewer/data/text/decode_text.h"

#include "files/printable_name.h"
#include "measurement/history.h"
#include "viewer/data/text/series_list.h"
#include "viewer/data/text/time_text.h"

namespace rad::viewer::data {

using measurement::decimal;
using measurement::DecodedSeries;

namespace {
std::string badRecordMessage(std::size_t i, const measurement::TimeRecord& r) {
  return "Ошибка в файле. № изм=" + decimal(static_cast<int64_t>(i)) + "  Мес=" + decimal(r.month) +
         "  День=" + decimal(r.day) + "  Час=" + decimal(r.hour) + "  Мин=" + decimal(r.minute) +
         "  Сек=" + decimal(r.second);
}
}  // namespace

std::string makeSeriesTitle(const std::string& fileName, uint16_t seriesNumber) {
  // The directory is dropped first, then the remaining name is made printable.
  return "Файл " + files::printableName(files::baseName(fileName)) + "; Серия N " + decimal(seriesNumber);
}

DecodeOutcome decodeSeries(const measurement::SeriesIndex& index, std::size_t k, const std::string& fileName,
                           DecodedSeries& out) {
  DecodeOutcome outcome;
  const measurement::DecodeResult result = measurement::decodeSeries(index, k, out);
  outcome.status = result.status;
  // This return must precede the title, since an index without series k has no number to put in
  // it.
  if (result.status == measurement::DecodeStatus::NoSuchSeries) return outcome;
  outcome.title = makeSeriesTitle(fileName, index.seriesNumber(k));
  // A failed decode still hands back its title in the outcome, but leaves out.seriesTitle unset
  // here and words no measurements.
  if (result.status != measurement::DecodeStatus::Ok) return outcome;
  out.seriesTitle = outcome.title;
  for (const std::size_t i : result.badMeasurements) outcome.messages.push_back(badRecordMessage(i, out.records[i]));
  return outcome;
}

std::string activityText(const DecodedSeries& s, std::size_t i) {
  // The activity value is read only when its flag says it is known.
  if (!s.activityKnown[i]) return kUndefinedText;
  const int64_t a = s.activity[i];
  return decimal(a) + "±" + decimal(measurement::activityError(a));
}

std::string meanActivityText(const DecodedSeries& s) {
  if (!s.seriesMeanKnown) return kUndefinedText;
  const int64_t e = s.seriesMeanActivity;
  return decimal(e) + "±" + decimal(measurement::activityError(e));
}

const MeasurementTable::Row& MeasurementTable::headerRow() {
  // Built on the first call and shared afterwards, so the returned reference stays valid.
  static const Row header{"N изм.", "Время начала", "Время оконч.", "Активность", "Экспозиция"};
  return header;
}

void MeasurementTable::fill(const DecodedSeries& s) {
  series_ = &s;
  rows_ = static_cast<int>(s.measCount) + 1;
  // Reset before the early return, so refilling with a file's series or an empty history drops the
  // years of the previous one.
  withYear_ = false;
  if (!s.isHistory() || s.measCount == 0) return;
  const uint16_t first = measurement::startYear(s, 1);
  // Both ends of each measurement are compared with the year the first one starts in. A single
  // measurement from 31 December 2025 to 1 January 2026 is enough: its recordYear 2026 differs
  // from 2025, and the search stops there.
  for (std::size_t i = 1; i <= s.measCount && !withYear_; ++i)
    withYear_ = measurement::startYear(s, i) != first || s.recordYear[i] != first;
}

std::string MeasurementTable::shownCell(int col, int row) const {
  // Everything except the two time columns of an existing measurement falls through to cell.
  // series_ needs no null check after this, because only fill can set withYear_.
  if (!withYear_ || (col != 1 && col != 2) || row < 1 || row >= rows_ ||
      static_cast<uint32_t>(row) > series_->measCount)
    return cell(col, row);
  const auto i = static_cast<std::size_t>(row);
  return col == 1 ? formatRecordTime(measurement::startRecord(*series_, i), measurement::startYear(*series_, i))
                  : formatRecordTime(series_->records[i], series_->recordYear[i]);
}

std::string MeasurementTable::cell(int col, int row) const {
  if (col < 0 || col >= kColumns || row < 0 || row >= rows_) return {};
  // The captions come before the check of series_, so they are available even before the first
  // fill.
  if (row == 0) return headerRow()[static_cast<std::size_t>(col)];
  // A row the series no longer has (it was decoded again before the table was filled).
  if (!series_ || static_cast<uint32_t>(row) > series_->measCount) return {};
  const DecodedSeries& s = *series_;
  const auto i = static_cast<std::size_t>(row);
  switch (col) {
    case 0: return decimal(row);
    case 1: return formatRecordTime(measurement::startRecord(s, i));
    case 2: return formatRecordTime(s.records[i]);
    case 3: return activityText(s, i);
    // The range check above leaves only column 4 for this branch.
    default: return decimal(measurement::exposureSec(s, i));
  }
}

uint8_t MeasurementTable::rowFlags(int r) const {
  if (!series_ || r < 1 || r >= rows_) return 0;
  return measurement::historyFlags(*series_, static_cast<std::size_t>(r));
}

MeasurementTable::Row MeasurementTable::row(int r) const {
  Row out;
  // Goes through cell, not shownCell, so these dates carry no year even when datesWithYear() is
  // true.
  for (int c = 0; c < kColumns; ++c) out[static_cast<std::size_t>(c)] = cell(c, r);
  return out;
}

}  // namespace rad::viewer::data
