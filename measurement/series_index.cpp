/*
 * Scans a file's bytes into a SeriesIndex. After the header, parseSeriesBlock is called again and
 * again, each call moving the shared position past one block, until it returns false. Blocks do
 * not own their records: they go one after another into a common pool, and a block keeps only its
 * first position and count.
 */
#include "measurement/series_index.h"

#include "files/read_file.h"

namespace rad::measurement {

namespace {
// An absent byte (at n or beyond) matches none of the format's tests.
constexpr int kAbsent = -1;
// The result is an int so that -1 stays apart from every real byte, 0xFF included.
inline int substringAt(const uint8_t* data, std::size_t n, std::size_t i) { return i < n ? data[i] : kAbsent; }
// Missing bytes of a cut last record read as 0.
inline uint8_t valueAt(const uint8_t* data, std::size_t n, std::size_t i) { return i < n ? data[i] : 0; }
}  // namespace

bool parseSeriesBlock(const uint8_t* data, std::size_t n, std::size_t& p, SeriesIndex& index) {
  const int w0 = substringAt(data, n, p), w1 = substringAt(data, n, p + 1);
  const int y = substringAt(data, n, p + 2);
  int b0 = substringAt(data, n, p + 3);
  int b1 = substringAt(data, n, p + 4);
  std::size_t q = p + 5;
  // Refused before anything is stored, so a failed start leaves index unchanged.
  if (b0 == kAbsent || (b0 & 0xC0) != 0xC0 || q >= n) return false;
  if (index.seriesCount >= SeriesIndex::kMaxSeries) return false;

  SeriesIndex::Block& block = index.blocks[index.seriesCount++];
  // q < n here, so the series word and the year byte are inside the data.
  block.number = static_cast<uint16_t>((w0 + 256 * w1 - 0x8000) & 0xFFFF);
  block.year = static_cast<uint16_t>(y);
  block.recCount = 0;
  block.firstRec = static_cast<uint16_t>(index.recordsUsed);

  for (bool first = true;; first = false) {
    if (!first) {
      b0 = substringAt(data, n, q);
      b1 = substringAt(data, n, q + 1);
      q += 2;
    }
    // Ends the whole scan, not just this block; the block and its records so far remain counted.
    if (b0 == 0x8F) return false;
    // The end mark sits where a day would be. It is tested on the first pair too, so a block can
    // have no records.
    if (b1 == 0xF8) break;
    // A pair with no hour byte after it is dropped; with an hour the record is stored, even if
    // minute and second are cut off.
    if (q >= n) break;
    if (index.recordsUsed >= SeriesIndex::kRecordPool || block.recCount >= SeriesIndex::kMaxRecordsPerSeries)
      return false;  // cannot happen within the read limit; never write past the pool
    TimeRecord& r = index.records[index.recordsUsed++];
    r.month = monthFromCode(static_cast<uint8_t>(b0));
    r.day = bcdToByte(static_cast<uint8_t>(b1));
    r.hour = bcdToByte(valueAt(data, n, q));
    r.minute = bcdToByte(valueAt(data, n, q + 1));
    r.second = bcdToByte(valueAt(data, n, q + 2));
    q += 3;
    ++block.recCount;
  }
  p = q;
  return true;
}

std::optional<uint16_t> headerInstrument(std::string_view bytes) {
  if (bytes.size() < 4) return std::nullopt;
  // Through uint8_t first, since a signed char of 0x80 or more would fill the upper bits.
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[0]) | static_cast<uint8_t>(bytes[1]) << 8);
}

void parseSeriesIndex(const uint8_t* data, std::size_t n, SeriesIndex& index) {
  if (n > SeriesIndex::kReadLimit) n = SeriesIndex::kReadLimit;
  index.bytesRead = n;
  index.instrumentNumber = static_cast<uint16_t>(valueAt(data, n, 0) + 256 * valueAt(data, n, 1));
  index.sensitivity = static_cast<uint16_t>(valueAt(data, n, 2) + 256 * valueAt(data, n, 3));
  // Only the counts are reset; old entries beyond them stay in blocks and records.
  index.seriesCount = 0;
  index.recordsUsed = 0;
  std::size_t p = 4;
  while (parseSeriesBlock(data, n, p, index)) {
  }
}

void readSeriesIndex(const std::string& path, SeriesIndex& index) {
  index.opened = false;
  index.failure.reset();
  const files::FileBytes file = files::readFile(path, SeriesIndex::kReadLimit, files::PastLimit::Cut);
  index.opened = file.ok();
  index.failure = file.failure;
  index.source = file.id;
  index.fileSize = file.ok() ? file.size : 0;
  const auto* data = reinterpret_cast<const uint8_t*>(file.bytes.data());
  // Runs after a failed read as well, so an earlier file's counts do not survive.
  parseSeriesIndex(data, file.bytes.size(), index);
  index.sha256 = sha256(file.bytes);
}

}  // namespace rad::measurement
