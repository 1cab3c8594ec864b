#include "decode.h"

#include "printable_name.h"
#include "series_list.h"

namespace rad {

namespace {
constexpr int64_t kCountConstant = 1'280'000'000;  // 1.28e9, see the file header's unit

uint16_t FebruaryDays(int year) { return year % 4 == 0 ? 29 : 28; }

std::string BadRecordMessage(std::size_t i, const TTimeRecord& r) {
  return "Ошибка в файле. № изм=" + Dec(static_cast<int64_t>(i)) + "  Мес=" + Dec(r.Month) +
         "  День=" + Dec(r.Day) + "  Час=" + Dec(r.Hour) + "  Мин=" + Dec(r.Minute) +
         "  Сек=" + Dec(r.Second);
}
}  // namespace

std::string MakeSeriesTitle(const std::string& fileName, uint16_t seriesNumber) {
  return "Файл " + files::PrintableName(BaseName(fileName)) + "; Серия N " + Dec(seriesNumber);
}

DecodeOutcome DecodeSeries(const SeriesIndex& index, std::size_t k, const std::string& fileName,
                           DecodedSeries& out) {
  DecodeOutcome outcome;
  if (k < 1 || k > index.SeriesCount) {
    outcome.status = DecodeStatus::NoSuchSeries;
    return outcome;
  }
  outcome.title = MakeSeriesTitle(fileName, index.SeriesNumber(k));
  const uint16_t recCount = index.SeriesRecCount(k);
  if (recCount <= 1) {
    outcome.status = DecodeStatus::NoMeasurements;
    return outcome;
  }
  int year = 2000 + index.SeriesYear(k);
  const TTimeRecord& first = index.SeriesRec(k, 0);
  switch (CheckDateTime(year, first)) {
    case DateTimeCheck::BadDate: outcome.status = DecodeStatus::FirstRecordBadDate; return outcome;
    case DateTimeCheck::BadTime: outcome.status = DecodeStatus::FirstRecordBadTime; return outcome;
    case DateTimeCheck::Ok: break;
  }

  DecodedSeries& s = out;
  s.SeriesTitle = outcome.title;
  s.Sensitivity = index.Sensitivity;
  s.SeriesNumber = index.SeriesNumber(k);
  s.DaysInMonth[2] = FebruaryDays(year);
  s.Rec[0] = first;
  s.RecYear[0] = static_cast<uint16_t>(year);
  int64_t prevTime = RecordSeconds(year, first);
  s.Activity[0] = 0;
  s.ActivityKnown[0] = false;
  s.ElapsedSec[0] = 0;
  s.MeasCount = static_cast<uint16_t>(recCount - 1);
  bool prevValid = true;
  const int64_t sens = index.Sensitivity;
  // A record with an invalid month (0) says nothing about the year: the year wraps
  // only when a month falls below the last month that was valid.
  uint8_t lastMonth = first.Month;

  for (std::size_t i = 1; i <= s.MeasCount; ++i) {
    const TTimeRecord& r = index.SeriesRec(k, i);
    s.Rec[i] = r;
    if (r.Month != 0) {
      if (r.Month < lastMonth) {
        ++year;
        s.DaysInMonth[2] = FebruaryDays(year);
      }
      lastMonth = r.Month;
    }
    s.RecYear[i] = static_cast<uint16_t>(year);
    s.Activity[i] = 0;
    s.ActivityKnown[i] = false;
    s.ElapsedSec[i] = s.ElapsedSec[i - 1];
    if (CheckDateTime(year, r) != DateTimeCheck::Ok) {
      outcome.messages.push_back(BadRecordMessage(i, r));
      prevValid = false;
      continue;
    }
    const int64_t t = RecordSeconds(year, r);
    const int64_t h = t - prevTime;
    if (h == 0) {
      outcome.messages.push_back(BadRecordMessage(i, r));
      prevValid = false;
      continue;
    }
    if (h < 0) {
      // A clock set back: the interval means nothing, but the records after this
      // one are measured from it again (elapsed time never falls).
      outcome.messages.push_back(BadRecordMessage(i, r));
      prevTime = t;
      prevValid = true;
      continue;
    }
    s.ElapsedSec[i] = s.ElapsedSec[i - 1] + h;
    if (sens > 0) {
      const int64_t numerator = prevValid ? kCountConstant : 2 * kCountConstant;
      s.Activity[i] = RoundDivHalfEven(numerator, sens * h);
      s.ActivityKnown[i] = true;
    }
    prevTime = t;
    prevValid = true;
  }
  s.Year = static_cast<uint16_t>(year);
  s.Activity[s.MeasCount + 1u] = 0;
  s.ActivityKnown[s.MeasCount + 1u] = false;
  s.MaxActivity = s.Activity[1];
  for (std::size_t i = 2; i <= s.MeasCount; ++i)
    if (s.Activity[i] > s.MaxActivity) s.MaxActivity = s.Activity[i];
  const int64_t total = s.ElapsedSec[s.MeasCount];
  s.SeriesMeanKnown = sens > 0 && total > 0;
  s.SeriesMeanActivity =
      s.SeriesMeanKnown ? RoundDivHalfEven(int64_t{s.MeasCount} * (kCountConstant / 2), sens * total) : 0;
  return outcome;
}

int64_t ActivityError(int64_t activity) { return RoundDivHalfEven(activity * 15, 100); }

std::string ActivityText(const DecodedSeries& s, std::size_t i) {
  if (!s.ActivityKnown[i]) return kUndefinedText;
  const int64_t a = s.Activity[i];
  return Dec(a) + "±" + Dec(ActivityError(a));
}

std::string MeanActivityText(const DecodedSeries& s) {
  if (!s.SeriesMeanKnown) return kUndefinedText;
  const int64_t e = s.SeriesMeanActivity;
  return Dec(e) + "±" + Dec(ActivityError(e));
}

const MeasurementTable::Row& MeasurementTable::Header() {
  static const Row header{"N изм.", "Время начала", "Время оконч.", "Активность", "Экспозиция"};
  return header;
}

std::string MeasurementTable::cell(int col, int row) const {
  if (col < 0 || col >= kColumns || row < 0 || row >= rows_) return {};
  if (row == 0) return Header()[static_cast<std::size_t>(col)];
  // A row the series no longer has (it was decoded again before the table was filled).
  if (!series_ || row > series_->MeasCount) return {};
  const DecodedSeries& s = *series_;
  const auto i = static_cast<std::size_t>(row);
  switch (col) {
    case 0: return Dec(row);
    case 1: return FormatRecordTime(s.Rec[i - 1]);
    case 2: return FormatRecordTime(s.Rec[i]);
    case 3: return ActivityText(s, i);
    default: return Dec(s.ElapsedSec[i] - s.ElapsedSec[i - 1]);
  }
}

MeasurementTable::Row MeasurementTable::row(int r) const {
  Row out;
  for (int c = 0; c < kColumns; ++c) out[static_cast<std::size_t>(c)] = cell(c, r);
  return out;
}

}  // namespace rad
