#pragma once
// The two download receivers: which bytes of the instrument's stream go into the
// measurement file, and when the stream is over. Plain C++: no Qt.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rad::link::protocol {

enum class DownloadKind { LastSeries, AllData };

inline constexpr uint8_t kLastSeriesStart = 0xF0;
inline constexpr uint8_t kBlockEnd = 0xF8;
inline constexpr uint8_t kNoDataMark = 0x92;
inline constexpr uint8_t kAllDataStart = 0xF1;
inline constexpr uint16_t kWholeMemoryBytes = 8195;
// The most a measurement file is read of: a last-series stream that has not ended by
// then never will as a readable file, and is cut there.
inline constexpr std::size_t kLastSeriesLimit = 8196;

// Percent shown after `count` bytes of a whole-memory download (the divisor is 8196).
int progressPercent(uint16_t count);

// Whether a 0xF8 at this position of the last-series data (0 = first byte after 0xF0)
// can be the block end: only at byte 0 or 1 of a time record. Header bytes (number,
// sensitivity, series word, year) may hold 0xF8 as a value.
bool blockEndPossibleAt(std::size_t dataPos);

struct ReceiveOutcome {
  // TooLong: a last-series stream reached kLastSeriesLimit bytes without its end.
  enum class End { Running, Finished, NoData, TooLong };
  End end = End::Running;
  int progress = -1;  // percent after the last data byte of this arrival; -1: none
};

class DownloadReceiver {
 public:
  void start(DownloadKind kind);
  // Takes one arrival in order and appends the bytes to store to `out`. Once the
  // stream is over the rest of the arrival is left alone.
  ReceiveOutcome feed(const uint8_t* data, std::size_t n, std::vector<uint8_t>& out);
  void stop() { active_ = false; }

  bool transferActive() const { return active_; }
  uint16_t transferCount() const { return count_; }

 private:
  DownloadKind kind_ = DownloadKind::LastSeries;
  bool active_ = false;
  uint16_t count_ = 0;   // transferCount: whole-memory bytes written
  std::size_t pos_ = 0;  // last-series bytes written
};

}  // namespace rad::link::protocol
