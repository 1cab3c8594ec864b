#pragma once
// The progress bar of a download, as one line for a terminal. Plain C++: no Qt.
#include <cstdint>
#include <string>

namespace rad::programs::radlink {

// `total` 0: the size is not known in advance (last series): bytes and time only.
// Percent as the window shows it for a whole-memory download; time left from the pace so far.
std::string progressLine(uint64_t bytes, uint64_t total, int64_t elapsedMs, int barWidth = 30);

}  // namespace rad::programs::radlink
