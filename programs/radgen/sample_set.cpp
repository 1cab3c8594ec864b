#include "programs/radgen/sample_set.h"
#include "measurement/calendar.h"

#include <array>
#include <cstdio>

namespace rad::programs::radgen {

using namespace rad::measurement;

namespace {
// Indoor radon over a day, per mille of the daily mean, at each full hour.
constexpr std::array<int, 24> kDailyCycle{1250, 1320, 1380, 1430, 1470, 1500, 1490, 1430, 1320, 1180, 1040, 920,
                                          820,  740,  680,  650,  660,  700,  770,  860,  950,  1040, 1120, 1190};

int cycleAt(int64_t t) {
  const int64_t secOfDay = ((t % 86400) + 86400) % 86400;
  const auto hour = static_cast<std::size_t>(secOfDay / 3600);
  const int64_t into = secOfDay % 3600;
  const int a = kDailyCycle[hour];
  const int b = kDailyCycle[(hour + 1) % 24];
  return a + static_cast<int>((b - a) * into / 3600);
}

std::vector<int64_t> seriesTimes(const CivilTime& start, int measurements, int baseActivity, uint64_t seed) {
  Rng rng(seed);
  return simulateSeries(start, measurements, baseActivity, kSampleSensitivity, rng);
}

SampleFile oneSeries() {
  RadWriter w(kSampleInstrument, kSampleSensitivity);
  writeSeries(w, 12, seriesTimes({2003, 3, 14, 17, 0, 0}, 48, 1400, 1));
  return {"one-series.rad", w.bytes()};
}

SampleFile threeSeries() {
  RadWriter w(kSampleInstrument, kSampleSensitivity);
  writeSeries(w, 57, seriesTimes({2003, 12, 20, 10, 0, 0}, 24, 1400, 57));
  // Over New Year: the records go from December 2003 into January 2004.
  writeSeries(w, 58, seriesTimes({2003, 12, 31, 12, 0, 0}, 30, 2800, 58));
  // Over 29 February of the leap year 2004.
  writeSeries(w, 59, seriesTimes({2004, 2, 28, 9, 0, 0}, 40, 1000, 59));
  return {"three-series.rad", w.bytes()};
}

SampleFile wholeMemory() {
  RadWriter w(kSampleInstrument, kSampleSensitivity);
  writeSeries(w, 21, seriesTimes({2004, 4, 5, 8, 0, 0}, 120, 1400, 21));
  writeSeries(w, 22, seriesTimes({2004, 4, 12, 14, 30, 0}, 60, 2800, 22));
  writeSeries(w, 23, seriesTimes({2004, 4, 20, 9, 0, 0}, 200, 1000, 23));
  writeSeries(w, 24, seriesTimes({2004, 5, 6, 16, 0, 0}, 35, 1800, 24));
  // Where the next block would start, byte 0 of its first record has no flag bits:
  // the scan stops there. Behind it lies what the memory held before it was cleared,
  // an old series that a reader must not see, then erased cells.
  w.fill(8, 0x00);
  writeSeries(w, 3, seriesTimes({2003, 9, 1, 12, 0, 0}, 100, 1400, 3));
  w.fill(kWholeMemorySize - w.size(), 0xFF);
  return {"whole-memory.rad", w.bytes()};
}

SampleFile badRecord() {
  RadWriter w(kSampleInstrument, kSampleSensitivity);
  const std::vector<int64_t> t = seriesTimes({2004, 6, 1, 20, 0, 0}, 30, 1400, 31);
  constexpr std::size_t kBad = 12;
  w.beginBlock(31, fromSeconds(t[0]).year);
  for (std::size_t j = 0; j < t.size(); ++j) {
    const CivilTime s = fromSeconds(t[j]);
    if (j == kBad) {
      // A damaged minute byte: 0x61 reads as minute 61.
      w.rawRecord(monthCode(s.month), bcd(s.day), bcd(s.hour), 0x61, bcd(s.second));
    } else {
      w.record(s);
    }
  }
  w.endBlock();
  return {"bad-record.rad", w.bytes()};
}

SampleFile singleRecord() {
  RadWriter w(kSampleInstrument, kSampleSensitivity);
  writeSeries(w, 40, {toSeconds({2004, 7, 15, 11, 0, 0})});
  return {"single-record.rad", w.bytes()};
}
}  // namespace

std::vector<SampleFile> makeStationYear() {
  constexpr uint16_t kStation = 1234;
  // The mean activity of each month: windows shut in winter keep the radon in.
  constexpr std::array<int, 12> kMonthly{1900, 1850, 1600, 1350, 1150, 1000, 950, 1000, 1150, 1400, 1700, 1900};
  std::vector<SampleFile> out;
  Rng rng(2025);
  int64_t t = toSeconds({2025, 1, 1, 0, 0, 0});
  const int64_t end = toSeconds({2026, 1, 1, 0, 0, 0});
  const int64_t downFrom = toSeconds({2025, 7, 10, 0, 0, 0}), downTo = toSeconds({2025, 7, 20, 9, 0, 0});
  uint16_t series = 100;
  while (t < end) {
    // One series a download, a week at a time: seven days of about hourly records.
    std::vector<int64_t> stamps{t};
    while (stamps.back() < t + 7 * 86400 && stamps.back() < end && !(stamps.back() >= downFrom && t < downFrom)) {
      const CivilTime s = fromSeconds(stamps.back());
      std::vector<int64_t> next = simulateSeries(s, 1, kMonthly[static_cast<std::size_t>(s.month - 1)], 250, rng);
      stamps.push_back(next.back());
    }
    RadWriter w(kStation, 250);
    writeSeries(w, series, stamps);
    const CivilTime first = fromSeconds(t);
    char name[64];
    std::snprintf(name, sizeof name, "station-%04d-%02d-%02d.rad", static_cast<int>(first.year), first.month,
                  first.day);
    out.push_back({name, w.bytes()});
    if (series == 140) {
      // The same week read again by a computer whose copy of the clock was half an hour off.
      std::vector<int64_t> shifted(stamps.begin(), stamps.begin() + 25);
      for (int64_t& s : shifted) s += 1800;
      RadWriter odd(kStation, 250);
      writeSeries(odd, series, shifted);
      out.push_back({std::string("odd-") + name, odd.bytes()});
    }
    ++series;
    t = stamps.back() >= downFrom && t < downFrom ? downTo : stamps.back() + 600;
  }
  return out;
}

int Rng::uniform(int lo, int hi) {
  state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
  const auto span = static_cast<uint64_t>(hi - lo + 1);
  return lo + static_cast<int>((state_ >> 33) % span);
}

std::vector<int64_t> simulateSeries(const CivilTime& start, int measurements, int baseActivity, uint16_t sensitivity,
                                    Rng& rng) {
  std::vector<int64_t> stamps;
  stamps.reserve(static_cast<std::size_t>(measurements) + 1);
  int64_t t = toSeconds(start);
  stamps.push_back(t);
  for (int i = 0; i < measurements; ++i) {
    // Activity in micro-Bq/m3 units: base x cycle (per mille) x noise (per mille).
    const int64_t noise = 1000 + rng.uniform(-80, 80);
    const int64_t denom = int64_t{sensitivity} * baseActivity * cycleAt(t) * noise;
    int64_t interval = (1'280'000'000'000'000LL + denom / 2) / denom;
    if (interval < 60) interval = 60;
    t += interval;
    stamps.push_back(t);
  }
  return stamps;
}

void writeSeries(RadWriter& w, uint16_t seriesNumber, const std::vector<int64_t>& stamps) {
  w.beginBlock(seriesNumber, fromSeconds(stamps.front()).year);
  for (int64_t t : stamps) w.record(fromSeconds(t));
  w.endBlock();
}

std::vector<SampleFile> makeSampleSet() {
  return {oneSeries(), threeSeries(), wholeMemory(), badRecord(), singleRecord()};
}

}  // namespace rad::programs::radgen
