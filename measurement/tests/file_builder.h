/*
 * Appends the bytes of a measurement file piece by piece to one public vector, which a test then
 * hands to the parser or writes to disk. The constructor puts the four header bytes first; the
 * other calls append in the order they are made and return the builder, so they can be chained.
 * Nothing is validated, which lets a test build damaged files.
 */
#pragma once
// Builds measurement file bytes for tests: header, blocks of BCD time records.
#include <cstdint>
#include <vector>

namespace rad::test {

inline uint8_t bcd(int v) { return static_cast<uint8_t>((v / 10) * 16 + v % 10); }
// Months 10 to 12 become 0x10 to 0x12, the codes monthFromCode reads back.
inline uint8_t monthCode(int m) { return m < 10 ? static_cast<uint8_t>(m) : static_cast<uint8_t>(0x10 + m - 10); }

struct Rec {
  int month, day, hour, minute, second;
};

class FileBuilder {
 public:
  FileBuilder(uint16_t number, uint16_t sensitivity) {
    word(number);
    word(sensitivity);
  }
  FileBuilder& word(uint16_t w) {
    // Low byte first: series 5 goes out as word 0x8005, bytes 05 80.
    bytes.push_back(static_cast<uint8_t>(w & 0xFF));
    bytes.push_back(static_cast<uint8_t>(w >> 8));
    return *this;
  }
  // Series word, year byte and records; the block end pair 0x00 0xF8 unless told otherwise.
  FileBuilder& block(uint16_t series, uint8_t yearByte, const std::vector<Rec>& recs, bool end = true) {
    word(static_cast<uint16_t>(0x8000 + series));
    bytes.push_back(yearByte);
    bool first = true;
    for (const Rec& r : recs) {
      record(r, first);
      first = false;
    }
    if (end) {
      bytes.push_back(0x00);
      bytes.push_back(0xF8);
    }
    return *this;
  }
  FileBuilder& record(const Rec& r, bool first) {
    // Both top bits mark the first record of a block, so March gives 0xC3 there and 0x03 later.
    bytes.push_back(static_cast<uint8_t>(monthCode(r.month) | (first ? 0xC0 : 0x00)));
    bytes.push_back(bcd(r.day));
    bytes.push_back(bcd(r.hour));
    bytes.push_back(bcd(r.minute));
    bytes.push_back(bcd(r.second));
    return *this;
  }
  FileBuilder& writeRaw(std::initializer_list<uint8_t> raw) {
    bytes.insert(bytes.end(), raw);
    return *this;
  }
  std::vector<uint8_t> bytes;
};

}  // namespace rad::test
