#pragma once
// One series of the index decoded into measurements, and the rows of the
// measurement table built from them. Plain C++: no Qt.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "viewer/data/core/history_marks.h"
#include "viewer/data/core/series_index.h"

namespace rad::viewer::data {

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

struct DecodeOutcome {
  DecodeStatus status = DecodeStatus::Ok;
  std::string title;                  // set in every case but NoSuchSeries
  std::vector<std::string> messages;  // one per bad measurement, in order
};

inline constexpr const char* kNoMeasurementsText = "Серия не определена. Нет  измерений";
inline constexpr const char* kBadDateText = "Invalid argument to date encode";
inline constexpr const char* kBadTimeText = "Invalid argument to time encode";

std::string makeSeriesTitle(const std::string& fileName, uint16_t seriesNumber);

// Decodes block k (1-based) of `index`. `out` is replaced only when the outcome is Ok;
// otherwise it keeps the previous series.
DecodeOutcome decodeSeries(const SeriesIndex& index, std::size_t k, const std::string& fileName, DecodedSeries& out);

// 15 % of an activity, rounded to the nearest, halves to even.
int64_t activityError(int64_t activity);
// "4267±640", or the undefined word for a measurement without activity.
std::string activityText(const DecodedSeries& s, std::size_t i);
// ЭРОА value text "40±6"; the undefined word when the mean has no value.
std::string meanActivityText(const DecodedSeries& s);

// The measurement table: row 0 holds the captions, row i measurement i; cells are
// addressed by logical column whatever order a view shows them in. The cells are
// made from the series when asked for, so the table keeps no text of its own; the
// series it was filled from must outlive its use.
class MeasurementTable {
 public:
  static constexpr int kColumns = 5;
  using Row = std::array<std::string, kColumns>;
  static const Row& headerRow();

  void fill(const DecodedSeries& s) {
    series_ = &s;
    rows_ = static_cast<int>(s.measCount) + 1;
  }
  // Before a series: the captions and one empty row.
  int rowCount() const { return rows_; }
  // Empty outside the table.
  std::string cell(int col, int row) const;
  Row row(int r) const;
  // HistoryMarks flags of row r: what the table marks (0 for a file's series).
  uint8_t rowFlags(int r) const;

 private:
  const DecodedSeries* series_ = nullptr;
  int rows_ = 2;
};

}  // namespace rad::viewer::data
