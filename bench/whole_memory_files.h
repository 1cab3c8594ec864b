#pragma once
// The archive benchmarks' downloads: whole-memory files of the most measurements one
// series holds, instruments in turn, each one's files one after the other in time.
#include <cstdint>
#include <string>
#include <vector>

#include "measurement/calendar.h"
#include "measurement/rad_writer.h"
#include "programs/radgen/sample_set.h"

namespace rad::bench {

// The most records one series of a whole-memory file holds.
inline constexpr int kMeasurementsPerFile = (8196 - 4 - 3 - 2) / 5 - 1;

inline std::vector<std::string> wholeMemoryFiles(int count, int instruments) {
  std::vector<std::string> files;
  rad::programs::radgen::Rng rng(2024);
  std::vector<int64_t> next(static_cast<std::size_t>(instruments), rad::measurement::toSeconds({2001, 1, 1, 0, 0, 0}));
  for (int i = 0; i < count; ++i) {
    const int inst = i % instruments;
    int64_t& at = next[static_cast<std::size_t>(inst)];
    const auto stamps =
        rad::programs::radgen::simulateSeries(rad::measurement::fromSeconds(at), kMeasurementsPerFile, 1200, 250, rng);
    rad::measurement::RadWriter w(static_cast<uint16_t>(500 + inst), 250);
    rad::programs::radgen::writeSeries(w, static_cast<uint16_t>(1 + i / instruments), stamps);
    files.emplace_back(w.bytes().begin(), w.bytes().end());
    at = stamps.back() + 3600;
  }
  return files;
}

}  // namespace rad::bench
