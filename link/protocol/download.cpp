/*
 * Picks out of the instrument's byte stream what belongs in a measurement file and finds where the
 * stream ends. start() selects the mode and resets the state, which then carries over between
 * feed() calls, so an arrival may break anywhere. Bytes before a start mark are dropped;
 * afterwards a last series ends at a plausible end mark or the limit, a whole-memory download by
 * count alone.
 */
#include "link/protocol/download.h"

namespace rad::link::protocol {

// Adding half the divisor does the rounding: 8195 bytes give 823598 / 8196 = 100.
int progressPercent(uint16_t count) {
  // Nearest integer of count * 100 / 8196; never exactly halfway.
  return static_cast<int>((static_cast<uint32_t>(count) * 100u + 4098u) / 8196u);
}

bool blockEndPossibleAt(std::size_t dataPos) {
  constexpr std::size_t kHeader = 4;       // instrument number, sensitivity
  constexpr std::size_t kBlockHeader = 3;  // series word, year
  if (dataPos < kHeader + kBlockHeader) return false;
  // Records are 5 bytes long: positions 7 and 8 pass, 9 to 11 do not.
  const std::size_t inRecord = (dataPos - kHeader - kBlockHeader) % 5;
  return inRecord == 0 || inRecord == 1;
}

void DownloadReceiver::start(DownloadKind kind) {
  kind_ = kind;
  active_ = false;
  count_ = 0;
  pos_ = 0;
}

ReceiveOutcome DownloadReceiver::feed(const uint8_t* data, std::size_t n, std::vector<uint8_t>& out) {
  ReceiveOutcome r;
  for (std::size_t i = 0; i < n; ++i) {
    const uint8_t b = data[i];
    if (kind_ == DownloadKind::LastSeries) {
      if (!active_) {
        if (b == kNoDataMark) {
          r.end = ReceiveOutcome::End::NoData;
          return r;
        }
        if (b == kLastSeriesStart) {
          active_ = true;
          pos_ = 0;
        } else if (b == kBlockEnd) {
          out.push_back(b);
          r.end = ReceiveOutcome::End::Finished;
          return r;
        }
        continue;
      }
      out.push_back(b);
      // Tested before pos_ moves on, since the position counts from 0.
      const bool end = b == kBlockEnd && blockEndPossibleAt(pos_);
      ++pos_;
      if (end || pos_ >= kLastSeriesLimit) {
        active_ = false;
        r.end = end ? ReceiveOutcome::End::Finished : ReceiveOutcome::End::TooLong;
        return r;
      }
    } else {
      if (!active_) {
        if (b == kAllDataStart) active_ = true;
        continue;
      }
      ++count_;
      out.push_back(b);
      r.progress = progressPercent(count_);
      if (count_ >= kWholeMemoryBytes) {
        active_ = false;
        r.end = ReceiveOutcome::End::Finished;
        return r;
      }
    }
  }
  return r;
}

}  // namespace rad::link::protocol
