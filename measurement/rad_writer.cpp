/*
 * Builds the bytes of a measurement file by appending to one buffer. The constructor writes the
 * header; then each block is beginBlock, its records and endBlock, an order left to the caller.
 */
#include "measurement/rad_writer.h"

namespace rad::measurement {

// 47 gives 4 * 16 + 7 = 0x47.
uint8_t bcd(int v) { return static_cast<uint8_t>((v / 10) * 16 + v % 10); }

uint8_t monthCode(int m) { return m < 10 ? static_cast<uint8_t>(m) : static_cast<uint8_t>(0x10 + m - 10); }

RadWriter::RadWriter(uint16_t instrument, uint16_t sensitivity) {
  word(instrument);
  word(sensitivity);
}

// Low byte first, as parseSeriesBlock reads it.
void RadWriter::word(uint16_t w) {
  bytes_.push_back(static_cast<uint8_t>(w & 0xFF));
  bytes_.push_back(static_cast<uint8_t>(w >> 8));
}

RadWriter& RadWriter::beginBlock(uint16_t seriesNumber, int64_t year) {
  word(static_cast<uint16_t>(0x8000 + seriesNumber));
  bytes_.push_back(static_cast<uint8_t>(year - 2000));
  firstInBlock_ = true;
  return *this;
}

RadWriter& RadWriter::record(const CivilTime& t) {
  return rawRecord(monthCode(t.month), bcd(t.day), bcd(t.hour), bcd(t.minute), bcd(t.second));
}

RadWriter& RadWriter::rawRecord(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4) {
  // parseSeriesBlock accepts a block only with both top bits set here; December, 0x12, becomes
  // 0xD2. writeRaw and fill leave the mark pending.
  if (firstInBlock_) b0 = static_cast<uint8_t>(b0 | 0xC0);
  firstInBlock_ = false;
  bytes_.insert(bytes_.end(), {b0, b1, b2, b3, b4});
  return *this;
}

RadWriter& RadWriter::endBlock() { return writeRaw({0x00, 0xF8}); }

RadWriter& RadWriter::writeRaw(std::initializer_list<uint8_t> bytes) {
  bytes_.insert(bytes_.end(), bytes);
  return *this;
}

RadWriter& RadWriter::fill(std::size_t count, uint8_t value) {
  bytes_.insert(bytes_.end(), count, value);
  return *this;
}

}  // namespace rad::measurement
