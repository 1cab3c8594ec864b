/*
 * Works out the bar, the percent and the time left from its arguments alone, keeping nothing
 * between calls.
 */
#include "programs/radlink/progress.h"

#include <algorithm>

#include "link/protocol/download.h"

namespace rad::programs::radlink {

using namespace rad::link;

std::string progressLine(uint64_t bytes, uint64_t total, int64_t elapsedMs, int barWidth) {
  if (total == 0) return std::to_string(bytes) + " байт, " + std::to_string(elapsedMs / 1000) + " с";
  // More bytes than the total could make the number of dots negative, and would wrap total - bytes
  // below.
  bytes = std::min(bytes, total);
  const int percent = total == protocol::kWholeMemoryBytes ? protocol::progressPercent(static_cast<uint16_t>(bytes))
                                                           : static_cast<int>(bytes * 100 / total);
  const int filled = static_cast<int>(bytes * static_cast<uint64_t>(barWidth) / total);
  std::string line = "[" + std::string(std::size_t(filled), '#') + std::string(std::size_t(barWidth - filled), '.') +
                     "] " + std::to_string(percent) + " %  " + std::to_string(bytes) + "/" + std::to_string(total) +
                     " байт";
  // Zero bytes would divide by zero. With 250 of 1000 bytes after 2000 ms, 750 * 2000 / 250 leaves
  // 6000 ms, shown as 6 s.
  if (bytes > 0 && bytes < total && elapsedMs > 0) {
    const int64_t leftMs = static_cast<int64_t>((total - bytes) * static_cast<uint64_t>(elapsedMs) / bytes);
    // Rounded up, so that 1 ms left still shows as 1 s.
    line += "  осталось " + std::to_string((leftMs + 999) / 1000) + " с";
  }
  return line;
}

}  // namespace rad::programs::radlink
