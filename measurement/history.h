#pragma once
// An instrument's history, measurements gathered from many series and files, as one
// decoded series for the viewer. Plain C++: no Qt.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "measurement/decode.h"
#include "measurement/file_measurements.h"

namespace rad::measurement {

struct HistoryMeasurement {
  int startYear = 0;  // the interval as read (year + record)
  TimeRecord start;
  int endYear = 0;
  TimeRecord end;
  int64_t activity = -1;  // Bq/m³; -1 = no activity (shown as undefined)
  uint16_t sensitivity = 0, series = 0, seriesIndex = 0;
  std::string source;     // the file it came from (name only)
  bool conflict = false;  // the archive holds a disagreeing copy
};

// A measurement the archive keeps, as a history takes it (its source and conflict
// mark left to the caller).
HistoryMeasurement historyMeasurement(const MeasurementRow& row);

// Sorted by start. A history of one instrument as one DecodedSeries.
//
// The line follows the measurements one after another: one that begins later than the
// line has reached begins after a gap; one that begins before it (the same interval
// again, or another download's copy shifted by a clock) is a copy, a table row beside
// the line, with its own start, end and exposure. So where two downloads disagree the
// line stays on the copy it was on, and a series begins only on the line (a new
// series number or file there). An interval that cannot be read, or ends before it
// starts, keeps its row with no activity and no width. The time axis counts from the
// first start.
DecodedSeries historySeries(const std::vector<HistoryMeasurement>& ms, const std::string& title);

// The same series built one measurement at a time, as they are read (sorted by
// start): only the series itself is held, never the measurements it is made of.
class HistoryBuilder {
 public:
  // `expected` measurements are made room for at once.
  explicit HistoryBuilder(std::size_t expected = 0);
  void add(const HistoryMeasurement& m);
  // The series; the builder is spent after it.
  DecodedSeries finish(const std::string& title);

 private:
  struct OnLine {  // the last measurement the line went through
    uint16_t series = 0;
    uint32_t source = 0;
  };
  DecodedSeries s_;
  std::unordered_map<std::string, uint32_t> sourceIds_;
  std::optional<OnLine> onLine_;
  int64_t origin_ = 0;
  bool haveOrigin_ = false;
  uint16_t sensitivity_ = 0;
};

// Where measurement i (1..measCount) of a series came from; for a file's series only
// its series number and index are known.
struct MeasurementOrigin {
  uint16_t series = 0;
  uint16_t seriesIndex = 0;
  std::string_view source;  // empty for a file's series
  bool conflict = false;
  bool afterGap = false;
  bool seriesStart = false;
};
MeasurementOrigin measurementOrigin(const DecodedSeries& s, std::size_t i);

// The time-weighted mean activity of the drawn measurements first..last (copies and
// measurements without activity left out); false when they take no time. For a
// history, whose measurements differ in sensitivity, this stands for a file's count
// over the whole span.
bool historyMeanActivity(const DecodedSeries& s, std::size_t first, std::size_t last, long double& mean);

// Flags of measurement i (0 for a file's series or outside it).
uint8_t historyFlags(const DecodedSeries& s, std::size_t i);
// The start of measurement i: elapsed seconds, record and its year.
int64_t startSec(const DecodedSeries& s, std::size_t i);
const TimeRecord& startRecord(const DecodedSeries& s, std::size_t i);
// Its own end in elapsed seconds: for a copy beside the line, not the line's.
int64_t endSec(const DecodedSeries& s, std::size_t i);
// Its own exposure, end less start (0 for an interval that cannot be read).
int64_t exposureSec(const DecodedSeries& s, std::size_t i);
uint16_t startYear(const DecodedSeries& s, std::size_t i);

}  // namespace rad::measurement
