// Timings of the viewer's data path on the largest inputs a file can hold.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "measurement/calendar.h"
#include "measurement/decode.h"
#include "measurement/rad_writer.h"
#include "measurement/series_index.h"
#include "programs/radgen/sample_set.h"
#include "viewer/data/text/decode_text.h"
#include "viewer/data/text/series_list.h"

namespace {
using namespace rad;

std::vector<uint8_t> readAll(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// As many blocks as the read limit holds. recordsPerBlock 0 gives the most blocks
// (five bytes each: series word, year, a flagged byte and 0xF8); 2 gives the most
// blocks whose rows carry a start, an end and an activity.
std::vector<uint8_t> manyBlocksFile(int recordsPerBlock) {
  rad::measurement::RadWriter w(400, 250);
  const std::size_t blockSize = 5 + 5 * static_cast<std::size_t>(recordsPerBlock);
  int64_t t = rad::measurement::toSeconds({2004, 1, 1, 0, 0, 0});
  // A block is taken only when a byte follows its first five: keep one for the stop.
  for (uint16_t n = 1; w.size() + blockSize + 1 <= measurement::SeriesIndex::kReadLimit; ++n) {
    w.beginBlock(n, 2004);
    if (recordsPerBlock == 0) {
      w.writeRaw({0xC1, 0xF8});
      continue;
    }
    for (int r = 0; r < recordsPerBlock; ++r, t += 3600) w.record(rad::measurement::fromSeconds(t));
    w.endBlock();
  }
  w.writeRaw({0x00});
  return w.bytes();
}

// One series filling the read limit: header, series word, year, records, end pair.
std::vector<uint8_t> largestSeriesFile() {
  const int records = static_cast<int>((measurement::SeriesIndex::kReadLimit - 4 - 3 - 2) / 5);
  rad::programs::radgen::Rng rng(7);
  const std::vector<int64_t> stamps =
      rad::programs::radgen::simulateSeries({2004, 1, 5, 8, 0, 0}, records - 1, 1400, 250, rng);
  rad::measurement::RadWriter w(400, 250);
  rad::programs::radgen::writeSeries(w, 1, stamps);
  return w.bytes();
}

void benchReadSeriesIndexFromDisk(benchmark::State& state) {
  auto index = std::make_unique<measurement::SeriesIndex>();
  measurement::readSeriesIndex(RAD_WHOLE_MEMORY_FILE, *index);
  if (!index->opened || index->bytesRead != 8195) {
    state.SkipWithError("samples/whole-memory.rad missing or not 8195 bytes");
    return;
  }
  for (auto _ : state) {
    measurement::readSeriesIndex(RAD_WHOLE_MEMORY_FILE, *index);
    benchmark::DoNotOptimize(index->seriesCount);
  }
  state.counters["series"] = index->seriesCount;
}
BENCHMARK(benchReadSeriesIndexFromDisk);

void benchParseSeriesIndexWholeMemory(benchmark::State& state) {
  const std::vector<uint8_t> bytes = readAll(RAD_WHOLE_MEMORY_FILE);
  if (bytes.size() != 8195) {
    state.SkipWithError("samples/whole-memory.rad missing or not 8195 bytes");
    return;
  }
  auto index = std::make_unique<measurement::SeriesIndex>();
  for (auto _ : state) {
    measurement::parseSeriesIndex(bytes.data(), bytes.size(), *index);
    benchmark::DoNotOptimize(index->seriesCount);
  }
  state.counters["series"] = index->seriesCount;
}
BENCHMARK(benchParseSeriesIndexWholeMemory);

// Parse plus one list row per block, as opening a file does.
void benchSeriesListRows(benchmark::State& state) {
  const std::vector<uint8_t> bytes = manyBlocksFile(static_cast<int>(state.range(0)));
  auto index = std::make_unique<measurement::SeriesIndex>();
  measurement::parseSeriesIndex(bytes.data(), bytes.size(), *index);
  std::size_t chars = 0;
  for (auto _ : state) {
    measurement::parseSeriesIndex(bytes.data(), bytes.size(), *index);
    for (std::size_t k = 1; k <= index->seriesCount; ++k) {
      viewer::data::SeriesRow row = viewer::data::makeSeriesRow(*index, k);
      chars += row[2].size();
      benchmark::DoNotOptimize(row);
    }
  }
  benchmark::DoNotOptimize(chars);
  state.counters["series"] = index->seriesCount;
  state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(benchSeriesListRows)->Arg(0)->Arg(2)->ArgName("records_per_block");

// Every cell of the table made once, as a report or a full scroll of the table needs them.
std::size_t allCells(const viewer::data::MeasurementTable& table) {
  std::size_t bytes = 0;
  for (int r = 0; r < table.rowCount(); ++r)
    for (int c = 0; c < viewer::data::MeasurementTable::kColumns; ++c) bytes += table.cell(c, r).size();
  return bytes;
}

void benchDecodeLargestSeriesWithTable(benchmark::State& state) {
  const std::vector<uint8_t> bytes = largestSeriesFile();
  auto index = std::make_unique<measurement::SeriesIndex>();
  measurement::parseSeriesIndex(bytes.data(), bytes.size(), *index);
  auto series = std::make_unique<measurement::DecodedSeries>();
  viewer::data::MeasurementTable table;
  for (auto _ : state) {
    const viewer::data::DecodeOutcome outcome = viewer::data::decodeSeries(*index, 1, "/data/largest.rad", *series);
    if (outcome.status != measurement::DecodeStatus::Ok) {
      state.SkipWithError("largest series does not decode");
      return;
    }
    table.fill(*series);
    benchmark::DoNotOptimize(allCells(table));
  }
  state.counters["measurements"] = series->measCount;
  state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(benchDecodeLargestSeriesWithTable);

// The two halves of the above on their own.
void benchDecodeLargestSeries(benchmark::State& state) {
  const std::vector<uint8_t> bytes = largestSeriesFile();
  auto index = std::make_unique<measurement::SeriesIndex>();
  measurement::parseSeriesIndex(bytes.data(), bytes.size(), *index);
  auto series = std::make_unique<measurement::DecodedSeries>();
  for (auto _ : state) {
    const viewer::data::DecodeOutcome outcome = viewer::data::decodeSeries(*index, 1, "/data/largest.rad", *series);
    benchmark::DoNotOptimize(outcome.status);
  }
  state.counters["measurements"] = series->measCount;
}
BENCHMARK(benchDecodeLargestSeries);

void benchTableCellsLargestSeries(benchmark::State& state) {
  const std::vector<uint8_t> bytes = largestSeriesFile();
  auto index = std::make_unique<measurement::SeriesIndex>();
  measurement::parseSeriesIndex(bytes.data(), bytes.size(), *index);
  auto series = std::make_unique<measurement::DecodedSeries>();
  viewer::data::decodeSeries(*index, 1, "/data/largest.rad", *series);
  viewer::data::MeasurementTable table;
  for (auto _ : state) {
    table.fill(*series);
    benchmark::DoNotOptimize(allCells(table));
  }
  state.counters["measurements"] = series->measCount;
}
BENCHMARK(benchTableCellsLargestSeries);
}  // namespace
