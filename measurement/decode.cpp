/*
 * Turns one series of timestamps into activities: each measurement is a fixed count, so its
 * activity follows from the time it took. The block number, record count and first record are
 * checked before the output is touched; one pass over the records then tracks the year, the last
 * usable time and the damaged records since it. The maximum and the series mean are taken at the
 * end from what that pass filled in.
 */
#include "measurement/decode.h"

namespace rad::measurement {

DecodeResult decodeSeries(const SeriesIndex& index, std::size_t k, DecodedSeries& out) {
  DecodeResult result;
  if (k < 1 || k > index.seriesCount) {
    result.status = DecodeStatus::NoSuchSeries;
    return result;
  }
  // Measurements lie between records, so n records give n - 1; two at least also guarantee that
  // activity[1] exists for the maximum below.
  const uint16_t recCount = index.seriesRecCount(k);
  if (recCount <= 1) {
    result.status = DecodeStatus::NoMeasurements;
    return result;
  }
  int year = 2000 + index.seriesYear(k);
  const TimeRecord& first = index.seriesRec(k, 0);
  switch (checkDateTime(year, first)) {
    case DateTimeCheck::BadDate: result.status = DecodeStatus::FirstRecordBadDate; return result;
    case DateTimeCheck::BadTime: result.status = DecodeStatus::FirstRecordBadTime; return result;
    case DateTimeCheck::Ok: break;
  }

  DecodedSeries& s = out;
  s.resize(recCount - 1u);
  s.seriesTitle.clear();
  s.sensitivity = index.sensitivity;
  s.seriesNumber = index.seriesNumber(k);
  s.records[0] = first;
  s.recordYear[0] = static_cast<uint16_t>(year);
  int64_t prevTime = recordSeconds(year, first);
  s.activity[0] = 0;
  s.activityKnown[0] = false;
  s.elapsedSec[0] = 0;
  bool prevValid = true;
  uint32_t skipped = 0;  // damaged measurements since the last valid time
  const int64_t sens = index.sensitivity;
  // A record with an invalid month (0) says nothing about the year: the year wraps
  // only when a month falls below the last month that was valid.
  uint8_t lastMonth = first.month;

  for (std::size_t i = 1; i <= s.measCount; ++i) {
    const TimeRecord& r = index.seriesRec(k, i);
    s.records[i] = r;
    if (r.month != 0) {
      // Records carry no year: month 12 followed by 1 moves 2003 to 2004. This must precede the
      // date check, which needs the right year for 29 February.
      if (r.month < lastMonth) ++year;
      lastMonth = r.month;
    }
    s.recordYear[i] = static_cast<uint16_t>(year);
    s.activity[i] = 0;
    s.activityKnown[i] = false;
    // Set before the checks, so a damaged record repeats the elapsed time reached so far.
    s.elapsedSec[i] = s.elapsedSec[i - 1];
    s.spannedIntervals[i] = 0;
    if (checkDateTime(year, r) != DateTimeCheck::Ok) {
      result.badMeasurements.push_back(i);
      prevValid = false;
      ++skipped;
      continue;
    }
    const int64_t t = recordSeconds(year, r);
    const int64_t h = t - prevTime;
    // A zero interval would divide by zero below. prevTime stays, so the next good record is
    // measured from the last valid time.
    if (h == 0) {
      result.badMeasurements.push_back(i);
      prevValid = false;
      ++skipped;
      continue;
    }
    if (h < 0) {
      // A clock set back: the interval means nothing, but the records after this
      // one are measured from it again (elapsed time never falls).
      result.badMeasurements.push_back(i);
      prevTime = t;
      prevValid = true;
      skipped = 0;  // their time is lost with it
      continue;
    }
    s.elapsedSec[i] = s.elapsedSec[i - 1] + h;
    s.spannedIntervals[i] = 1 + skipped;
    skipped = 0;
    if (sens > 0) {
      // After a damaged record the interval covers its time too, hence the doubled count. At
      // sensitivity 100, 100 s gives 1.28e9 / 10000 = 128000, and 200 s across one damaged record
      // gives 2.56e9 / 20000, the same.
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
  s.seriesMeanKnown = sens > 0 && total > 0;
  // Halving the constant gives the half mean directly: three 100 s measurements at sensitivity 100
  // give 3 * 6.4e8 / 30000 = 64000.
  s.seriesMeanActivity =
      s.seriesMeanKnown ? roundDivHalfEven(int64_t{s.measCount} * (kCountConstant / 2), sens * total) : 0;
  return result;
}

// assign overwrites old elements as well, so nothing of a previously decoded series survives, and
// the history marks are dropped.
void DecodedSeries::resize(std::size_t n) {
  measCount = static_cast<uint32_t>(n);
  records.assign(n + 1, TimeRecord{});
  recordYear.assign(n + 1, 0);
  activity.assign(n + 2, 0);
  activityKnown.assign(n + 2, false);
  elapsedSec.assign(n + 1, 0);
  spannedIntervals.assign(n + 1, 0);
  history = {};
}

// An activity of 10 gives 1.5, rounded to 2; 30 gives 4.5, rounded to 4.
int64_t activityError(int64_t activity) { return roundDivHalfEven(activity * 15, 100); }

}  // namespace rad::measurement
