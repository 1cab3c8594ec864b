#pragma once
// One series of the index decoded into measurements. Plain C++: no Qt.
#include <cstdint>
#include <string>
#include <vector>

#include "measurement/history_marks.h"
#include "measurement/series_index.h"

namespace rad::measurement {

// 1.28e9 over sensitivity and seconds is an activity (see the file header's unit).
inline constexpr int64_t kCountConstant = 1'280'000'000;

inline constexpr std::size_t kMaxMeasurements = SeriesIndex::kMaxRecordsPerSeries - 1;

// The decoded measurements of one series of a file or of an instrument's history.
// Measurement i (1-based) runs from its start to records[i]; in a file's series its
// start is records[i - 1]. Index 0 holds the start of the first measurement and
// activity[measCount + 1] a closing 0, so each vector is one or two longer than the
// count.
struct DecodedSeries {
  uint32_t measCount = 0;  // 0 until a series has been decoded
  uint16_t year = 0;       // year of the last record after decoding
  uint16_t sensitivity = 0;
  uint16_t seriesNumber = 0;
  std::vector<TimeRecord> records = std::vector<TimeRecord>(1);
  // The year each record was read in (the series' year, raised at every month wrap).
  std::vector<uint16_t> recordYear = std::vector<uint16_t>(1);
  // Wider than the instrument's 32 bits: a doubled count over one second at sensitivity 1
  // does not fit them.
  std::vector<int64_t> activity = std::vector<int64_t>(2);  // [0] and [measCount + 1] are 0
  // False where a measurement has no activity (a bad record, no sensitivity); its activity is 0.
  std::vector<bool> activityKnown = std::vector<bool>(2);
  // Seconds from records[0]; 64 bits so that centuries of year wraps in a damaged file
  // cannot overflow.
  std::vector<int64_t> elapsedSec = std::vector<int64_t>(1);
  // How many measurements the interval of each good measurement of a file's series
  // spans: 1, or 1 + the damaged ones just before it whose time it measured (it holds
  // 128 counts for each). 0 for a damaged measurement and throughout a history.
  std::vector<uint32_t> spannedIntervals = std::vector<uint32_t>(1);
  int64_t maxActivity = 0;
  // Half the mean activity of the whole series (the equilibrium value). Kept wider
  // than 16 bits so a large mean is shown as it is, never wrapped.
  int64_t seriesMeanActivity = 0;
  bool seriesMeanKnown = false;
  std::string seriesTitle;
  // Set for a history only (empty for a file): what each measurement is besides its
  // numbers. See history.h.
  HistoryMarks history;

  // Room for n measurements, every value 0 (activityKnown false).
  void resize(std::size_t n);
  bool isHistory() const { return !history.flags.empty(); }
};

enum class DecodeStatus {
  Ok,
  NoMeasurements,      // fewer than two records
  FirstRecordBadDate,  // the first record is no calendar date in the series' year
  FirstRecordBadTime,
  NoSuchSeries,  // k outside 1..seriesCount
};

struct DecodeResult {
  DecodeStatus status = DecodeStatus::Ok;
  // Ok only: the measurements, in order, whose end record is no date-time in its year,
  // the same second as the one before, or before it (a clock set back).
  std::vector<std::size_t> badMeasurements;
};

// Decodes block k (1-based) of `index`. `out` is replaced only when the result is Ok;
// otherwise it keeps the previous series. Its title is left to the caller.
DecodeResult decodeSeries(const SeriesIndex& index, std::size_t k, DecodedSeries& out);

// 15 % of an activity, rounded to the nearest, halves to even.
int64_t activityError(int64_t activity);

}  // namespace rad::measurement
