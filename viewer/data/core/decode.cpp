/*
 * Turns one block of a series index into measurements and formats them as table text. Each
 * measurement runs from one record to the next, and its activity is a constant divided by
 * sensitivity times seconds, so a shorter interval means a higher activity. Records that give no
 * usable interval keep their place with activity 0 and a message. The table makes its cells on
 * request and takes starts and flags through the history functions, so it serves a file's series
 * and an instrument's history alike.
 */
#include "viewer/data/core/decode.h"

#include "files/printable_name.h"
#include "viewer/data/core/history.h"
#include "viewer/data/core/series_list.h"

namespace rad::viewer::data {

namespace {
constexpr int64_t kCountConstant = 1'280'000'000;  // 1.28e9, see the file header's unit

std::string badRecordMessage(std::size_t i, const TimeRecord& r) {
  return "Ошибка в файле. № изм=" + decimal(static_cast<int64_t>(i)) + "  Мес=" + decimal(r.month) +
         "  День=" + decimal(r.day) + "  Час=" + decimal(r.hour) + "  Мин=" + decimal(r.minute) +
         "  Сек=" + decimal(r.second);
}
}  // namespace

std::string makeSeriesTitle(const std::string& fileName, uint16_t seriesNumber) {
  return "Файл " + files::printableName(files::baseName(fileName)) + "; Серия N " + decimal(seriesNumber);
}

DecodeOutcome decodeSeries(const SeriesIndex& index, std::size_t k, const std::string& fileName, DecodedSeries& out) {
  DecodeOutcome outcome;
  if (k < 1 || k > index.seriesCount) {
    outcome.status = DecodeStatus::NoSuchSeries;
    return outcome;
  }
  outcome.title = makeSeriesTitle(fileName, index.seriesNumber(k));
  const uint16_t recCount = index.seriesRecCount(k);
  // A measurement needs a start and an end, so a single record gives none.
  if (recCount <= 1) {
    outcome.status = DecodeStatus::NoMeasurements;
    return outcome;
  }
  int year = 2000 + index.seriesYear(k);
  const TimeRecord& first = index.seriesRec(k, 0);
  switch (checkDateTime(year, first)) {
    case DateTimeCheck::BadDate: outcome.status = DecodeStatus::FirstRecordBadDate; return outcome;
    case DateTimeCheck::BadTime: outcome.status = DecodeStatus::FirstRecordBadTime; return outcome;
    case DateTimeCheck::Ok: break;
  }

  DecodedSeries& s = out;
  // Five records give four measurements. Nothing below returns early, so `out` is not left half
  // filled by a bad record.
  s.resize(recCount - 1u);
  s.seriesTitle = outcome.title;
  s.sensitivity = index.sensitivity;
  s.seriesNumber = index.seriesNumber(k);
  s.records[0] = first;
  s.recordYear[0] = static_cast<uint16_t>(year);
  int64_t prevTime = recordSeconds(year, first);
  s.activity[0] = 0;
  s.activityKnown[0] = false;
  s.elapsedSec[0] = 0;
  bool prevValid = true;
  const int64_t sens = index.sensitivity;
  // A record with an invalid month (0) says nothing about the year: the year wraps
  // only when a month falls below the last month that was valid.
  uint8_t lastMonth = first.month;

  for (std::size_t i = 1; i <= s.measCount; ++i) {
    const TimeRecord& r = index.seriesRec(k, i);
    s.records[i] = r;
    if (r.month != 0) {
      if (r.month < lastMonth) ++year;
      lastMonth = r.month;
    }
    s.recordYear[i] = static_cast<uint16_t>(year);
    s.activity[i] = 0;
    s.activityKnown[i] = false;
    s.elapsedSec[i] = s.elapsedSec[i - 1];
    if (checkDateTime(year, r) != DateTimeCheck::Ok) {
      outcome.messages.push_back(badRecordMessage(i, r));
      // prevTime stays at the last good record, so the next good interval spans the bad one as
      // well.
      prevValid = false;
      continue;
    }
    const int64_t t = recordSeconds(year, r);
    const int64_t h = t - prevTime;
    // A repeated time leaves no length to divide by, so it is handled like a bad record.
    if (h == 0) {
      outcome.messages.push_back(badRecordMessage(i, r));
      prevValid = false;
      continue;
    }
    if (h < 0) {
      // A clock set back: the interval means nothing, but the records after this
      // one are measured from it again (elapsed time never falls).
      outcome.messages.push_back(badRecordMessage(i, r));
      prevTime = t;
      prevValid = true;
      continue;
    }
    s.elapsedSec[i] = s.elapsedSec[i - 1] + h;
    if (sens > 0) {
      // After one bad record the interval holds two measurements, hence the doubled constant. At
      // sensitivity 1000, 3600 s give 1.28e9 / 3.6e6 = 356, and 7200 s across a bad record give
      // 2.56e9 / 7.2e6 = 356 too.
      const int64_t numerator = prevValid ? kCountConstant : 2 * kCountConstant;
      s.activity[i] = roundDivHalfEven(numerator, sens * h);
      s.activityKnown[i] = true;
    }
    prevTime = t;
    prevValid = true;
  }
  s.year = static_cast<uint16_t>(year);
  s.activity[s.measCount + 1u] = 0;
  s.activityKnown[s.measCount + 1u] = false;
  s.maxActivity = s.activity[1];
  for (std::size_t i = 2; i <= s.measCount; ++i)
    if (s.activity[i] > s.maxActivity) s.maxActivity = s.activity[i];
  const int64_t total = s.elapsedSec[s.measCount];
  // total is 0 when no interval was usable, and the mean is then unknown instead of a division by
  // zero. Otherwise 24 intervals of 3600 s at sensitivity 1000 give 24 * 6.4e8 / 8.64e7 = 178,
  // half of the 355.6 each one has.
  s.seriesMeanKnown = sens > 0 && total > 0;
  s.seriesMeanActivity =
      s.seriesMeanKnown ? roundDivHalfEven(int64_t{s.measCount} * (kCountConstant / 2), sens * total) : 0;
  return outcome;
}

// Also drops the history marks, so isHistory() turns false; historySeries fills them only after
// this call. Title, year, maximum and mean are left for the caller to set.
void DecodedSeries::resize(std::size_t n) {
  measCount = static_cast<uint32_t>(n);
  records.assign(n + 1, TimeRecord{});
  recordYear.assign(n + 1, 0);
  activity.assign(n + 2, 0);
  activityKnown.assign(n + 2, false);
  elapsedSec.assign(n + 1, 0);
  history = {};
}

// 4267 gives 640.05, so 640; 10 gives 1.5, so 2; 30 gives 4.5, so 4.
int64_t activityError(int64_t activity) { return roundDivHalfEven(activity * 15, 100); }

std::string activityText(const DecodedSeries& s, std::size_t i) {
  if (!s.activityKnown[i]) return kUndefinedText;
  const int64_t a = s.activity[i];
  return decimal(a) + "±" + decimal(activityError(a));
}

std::string meanActivityText(const DecodedSeries& s) {
  if (!s.seriesMeanKnown) return kUndefinedText;
  const int64_t e = s.seriesMeanActivity;
  return decimal(e) + "±" + decimal(activityError(e));
}

const MeasurementTable::Row& MeasurementTable::headerRow() {
  static const Row header{"N изм.", "Время начала", "Время оконч.", "Активность", "Экспозиция"};
  return header;
}

std::string MeasurementTable::cell(int col, int row) const {
  if (col < 0 || col >= kColumns || row < 0 || row >= rows_) return {};
  // The captions need no series, so they are there before fill().
  if (row == 0) return headerRow()[static_cast<std::size_t>(col)];
  // A row the series no longer has (it was decoded again before the table was filled).
  if (!series_ || static_cast<uint32_t>(row) > series_->measCount) return {};
  const DecodedSeries& s = *series_;
  const auto i = static_cast<std::size_t>(row);
  switch (col) {
    case 0: return decimal(row);
    // The start is asked for rather than taken from records[i - 1], because a history's
    // measurement can begin after a gap; the exposure below uses startSec for the same reason.
    case 1: return formatRecordTime(startRecord(s, i));
    case 2: return formatRecordTime(s.records[i]);
    case 3: return activityText(s, i);
    default: return decimal(s.elapsedSec[i] - startSec(s, i));
  }
}

// Row r is measurement r. A series that has shrunk since fill() needs no check here, as
// historyFlags gives 0 beyond its flags.
uint8_t MeasurementTable::rowFlags(int r) const {
  if (!series_ || r < 1 || r >= rows_) return 0;
  return historyFlags(*series_, static_cast<std::size_t>(r));
}

MeasurementTable::Row MeasurementTable::row(int r) const {
  Row out;
  for (int c = 0; c < kColumns; ++c) out[static_cast<std::size_t>(c)] = cell(c, r);
  return out;
}

}  // namespace rad::viewer::data
