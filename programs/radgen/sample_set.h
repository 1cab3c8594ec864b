#pragma once
// The sample measurement files: what `radgen --out DIR` writes. Plain C++.
#include <cstdint>
#include <string>
#include <vector>

#include "measurement/rad_writer.h"

namespace rad::programs::radgen {

inline constexpr uint16_t kSampleInstrument = 400;
inline constexpr uint16_t kSampleSensitivity = 250;  // 2.50 x 10-5
inline constexpr std::size_t kWholeMemorySize = 8195;

// A small deterministic generator (64-bit LCG), the same numbers on every machine.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  // Uniform in [lo, hi].
  int uniform(int lo, int hi);

 private:
  uint64_t state_;
};

// Record times of one series: the instrument ends a measurement after a fixed count,
// so an interval is 1.28e9 / (sensitivity x activity) seconds. The activity follows a
// daily indoor cycle around `baseActivity` Bq/m3 (highest near dawn, lowest in the
// afternoon) with counting noise. Returns measurements + 1 stamps in seconds.
std::vector<int64_t> simulateSeries(const measurement::CivilTime& start, int measurements, int baseActivity,
                                    uint16_t sensitivity, Rng& rng);

// A block of those stamps: series word, year of the first stamp, records, end pair.
void writeSeries(measurement::RadWriter& w, uint16_t seriesNumber, const std::vector<int64_t>& stamps);

struct SampleFile {
  std::string name;
  std::vector<uint8_t> bytes;
};

std::vector<SampleFile> makeSampleSet();

// A station's year: the last-series downloads of instrument 1234 over 2025, about
// hourly, higher in winter than in summer, with ten days in July when the station was
// down and one download whose clock ran half an hour off (a conflict in an archive).
std::vector<SampleFile> makeStationYear();

}  // namespace rad::programs::radgen
