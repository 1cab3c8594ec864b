// Thousands of random and mutated files through read, rows and decode: nothing may
// read outside the data or overflow. Built a second time with ASan and UBSan.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <random>

#include "measurement/decode.h"
#include "measurement/tests/file_builder.h"
#include "viewer/data/text/decode_text.h"
#include "viewer/data/text/series_list.h"

using namespace rad;
using namespace rad::measurement;
using namespace rad::viewer::data;

namespace {
// The data ends exactly where an inaccessible page begins, so a read one past it
// faults in any build, not only under AddressSanitizer.
class GuardedCopy {
 public:
  explicit GuardedCopy(const std::vector<uint8_t>& bytes) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // Rounds the size up to whole pages. With 4096-byte pages, 5000 bytes take 8192, the guard
    // page follows, and the data starts at offset 3192. Empty input takes no data page, so data_
    // points straight at the guard.
    dataPages_ = (bytes.size() + page - 1) / page * page;
    length_ = dataPages_ + page;
    void* m = ::mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) std::abort();
    base_ = static_cast<uint8_t*>(m);
    ::mprotect(base_ + dataPages_, page, PROT_NONE);
    data_ = base_ + dataPages_ - bytes.size();
    std::copy(bytes.begin(), bytes.end(), data_);
  }
  ~GuardedCopy() { ::munmap(base_, length_); }
  // A copy would unmap the same region a second time.
  GuardedCopy(const GuardedCopy&) = delete;
  GuardedCopy& operator=(const GuardedCopy&) = delete;
  const uint8_t* data() const { return data_; }

 private:
  uint8_t* base_ = nullptr;
  uint8_t* data_ = nullptr;
  // Both are in bytes; length_ includes the guard page, so the destructor releases that too.
  std::size_t dataPages_ = 0, length_ = 0;
};

// The index, series and table are reused from file to file, so anything left over from a longer
// file would show up in these checks. A failed ASSERT leaves only this function; the caller has to
// look for it.
void exercise(const std::vector<uint8_t>& bytes, SeriesIndex& index, DecodedSeries& series, MeasurementTable& table) {
  const GuardedCopy data(bytes);
  parseSeriesIndex(data.data(), bytes.size(), index);
  // Both counts are checked before the loop uses them as bounds.
  ASSERT_LE(index.seriesCount, SeriesIndex::kMaxSeries);
  ASSERT_LE(index.recordsUsed, SeriesIndex::kRecordPool);
  std::size_t records = 0;
  for (std::size_t k = 1; k <= index.seriesCount; ++k) {
    records += index.seriesRecCount(k);
    SeriesRow row = makeSeriesRow(index, k);
    ASSERT_EQ(row[0], std::to_string(k));
    DecodeOutcome out = decodeSeries(index, k, "f.rad", series);
    // After a failure the series may still hold an earlier decode, so only a successful one is
    // compared.
    if (out.status == DecodeStatus::Ok) {
      table.fill(series);
      ASSERT_EQ(table.rowCount(), series.measCount + 1);
      for (std::size_t i = 1; i <= series.measCount; ++i) {
        // Bad records and clocks set back may hold elapsed time still but must not make it run
        // backwards.
        ASSERT_GE(series.elapsedSec[i], series.elapsedSec[i - 1]);
        ASSERT_LE(series.activity[i], series.maxActivity);
      }
    }
  }
  // The series together must account for every record in the pool, with none shared or lost.
  ASSERT_EQ(records, index.recordsUsed);
}
}  // namespace

TEST(RandomFiles, NeverFault) {
  // The fixed seed makes a reported iteration repeatable with the same build.
  std::mt19937 rng(12345);
  auto index = std::make_unique<SeriesIndex>();
  auto series = std::make_unique<DecodedSeries>();
  MeasurementTable table;

  // Plausible files to mutate: many short blocks, and one long series.
  std::vector<std::vector<uint8_t>> seeds;
  {
    rad::test::FileBuilder f(400, 250);
    for (int b = 0; b < 40; ++b) {
      std::vector<rad::test::Rec> recs;
      // Blocks hold 1 to 7 records; those with b % 7 == 0 have just one and so no measurement.
      for (int i = 0; i < 1 + b % 7; ++i) recs.push_back({1 + b % 12, 1 + i, i % 24, (b * 7) % 60, i % 60});
      f.block(static_cast<uint16_t>(b), static_cast<uint8_t>(b), recs);
    }
    seeds.push_back(f.bytes);
    rad::test::FileBuilder g(1, 1000);
    std::vector<rad::test::Rec> recs;
    // Each record is a day later, 28 to a month, so every date exists, and the series passes from
    // December to January every 336 records.
    for (int i = 0; i < 1600; ++i) recs.push_back({1 + (i / 28) % 12, 1 + i % 28, i % 24, i % 60, (i * 7) % 60});
    g.block(1, 9, recs);
    seeds.push_back(g.bytes);
  }

  // Even iterations use random bytes, odd ones mutate the two seeds in turn.
  for (int iter = 0; iter < 4000; ++iter) {
    std::vector<uint8_t> bytes;
    if (iter % 2 == 0) {
      std::uniform_int_distribution<int> len(0, 9000);
      bytes.resize(static_cast<std::size_t>(len(rng)));
      // Bias towards the format's marker bytes so that deep paths are reached.
      static constexpr uint8_t kMarks[] = {0xC0, 0xC3, 0xD2, 0x8F, 0xF8, 0x00, 0x80, 0x59};
      for (auto& b : bytes) b = (rng() % 4 == 0) ? kMarks[rng() % 8] : static_cast<uint8_t>(rng());
    } else {
      bytes = seeds[static_cast<std::size_t>(iter / 2) % seeds.size()];
      const int edits = 1 + static_cast<int>(rng() % 20);
      // A cut at position 0 empties the file, and the modulo below would then divide by zero.
      for (int e = 0; e < edits && !bytes.empty(); ++e) {
        const std::size_t at = rng() % bytes.size();
        switch (rng() % 4) {
          case 0: bytes[at] = static_cast<uint8_t>(rng()); break;
          case 1: bytes[at] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
          case 2: bytes.resize(at); break;
          default: bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), static_cast<uint8_t>(rng())); break;
        }
      }
    }
    exercise(bytes, *index, *series, table);
    // Stops at the first bad file and names its iteration, since the assertion itself does not
    // know it.
    if (HasFatalFailure()) {
      ADD_FAILURE() << "iteration " << iter << ", " << bytes.size() << " bytes";
      return;
    }
  }
}
