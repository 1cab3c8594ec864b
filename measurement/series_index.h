#pragma once
// The measurement file: a 4-byte header and series blocks of packed time records,
// read into a compact index. Plain C++: no Qt.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "files/file_fault.h"
#include "files/safe_file.h"
#include "measurement/sha256.h"
#include "measurement/time_record.h"

namespace rad::measurement {

struct SeriesIndex {
  static constexpr std::size_t kReadLimit = 8196;  // nothing after byte 8195 is read
  static constexpr std::size_t kMaxSeries = 2000;
  static constexpr std::size_t kMaxRecordsPerSeries = 2001;
  // A stored record takes at least five bytes of the data read, so this pool holds
  // every record any file can give: no fixed 2000 x 2001 table.
  static constexpr std::size_t kRecordPool = (kReadLimit - 4) / 5 + 2;

  struct Block {
    uint16_t number = 0;    // series word - 0x8000, modulo 65536
    uint16_t year = 0;      // year byte, 0..255
    uint16_t recCount = 0;  // records stored for this block
    uint16_t firstRec = 0;  // position of its record 0 in the pool
  };

  uint16_t instrumentNumber = 0;
  uint16_t sensitivity = 0;
  uint16_t seriesCount = 0;
  std::size_t bytesRead = 0;                // n: what the one read gave
  bool opened = false;                      // the file could be opened and read
  std::optional<files::FileFault> failure;  // why not, when !opened
  files::FileId source;                     // the file read: never a save target while it is shown
  // SHA-256 of the bytes read, and the file's size when read: a file longer than the
  // read is hashed only as far as it was read.
  Sha256 sha256{};
  uint64_t fileSize = 0;

  // k is 1-based, j 0-based, as in the file.
  uint16_t seriesNumber(std::size_t k) const { return blocks[k - 1].number; }
  uint16_t seriesYear(std::size_t k) const { return blocks[k - 1].year; }
  uint16_t seriesRecCount(std::size_t k) const { return blocks[k - 1].recCount; }
  const TimeRecord& seriesRec(std::size_t k, std::size_t j) const { return records[blocks[k - 1].firstRec + j]; }

  std::array<Block, kMaxSeries> blocks{};
  std::array<TimeRecord, kRecordPool> records{};
  std::size_t recordsUsed = 0;
};

// The instrument number in a file's header; nullopt when the bytes end before the
// header (instrument and sensitivity words) does.
std::optional<uint16_t> headerInstrument(std::string_view bytes);

// Parses the bytes of a file (only the first kReadLimit are looked at) into `index`.
void parseSeriesIndex(const uint8_t* data, std::size_t n, SeriesIndex& index);

// One block at position p; advances p and tells whether the scan goes on.
bool parseSeriesBlock(const uint8_t* data, std::size_t n, std::size_t& p, SeriesIndex& index);

// Reads the file with one read of at most kReadLimit bytes and parses it. A file that
// cannot be opened or read, or is no regular file after symlinks (a FIFO, device or
// directory: refused at once, nothing blocks), leaves an empty index with opened ==
// false and why in `failure`.
void readSeriesIndex(const std::string& path, SeriesIndex& index);

// Lower-case hexadecimal of the hash.
inline std::string sha256Hex(const SeriesIndex& index) { return sha256Hex(index.sha256); }

}  // namespace rad::measurement
