#pragma once
// Writes measurement file bytes the way the instrument sends them: header, series
// blocks of packed-decimal time records, block end pairs. Plain C++.
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace rad::tools::radgen {

// A civil time stamp; the file keeps no year in its records, only in the block.
struct Stamp {
  int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// Seconds since 2000-01-01 00:00:00 and back (proleptic Gregorian, no time zone).
int64_t toSeconds(const Stamp& s);
Stamp fromSeconds(int64_t t);

uint8_t bcd(int v);        // 0..99
uint8_t monthCode(int m);  // 1..12 -> 0x01..0x09, 0x10..0x12

class RadWriter {
 public:
  RadWriter(uint16_t instrument, uint16_t sensitivity);

  // Series word 0x8000 + number and the year byte (year - 2000).
  RadWriter& beginBlock(uint16_t seriesNumber, int year);
  // The first record after beginBlock carries both flag bits.
  RadWriter& record(const Stamp& s);
  RadWriter& rawRecord(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4);
  // The pair 0x00 0xF8.
  RadWriter& endBlock();
  RadWriter& writeRaw(std::initializer_list<uint8_t> bytes);
  RadWriter& fill(std::size_t count, uint8_t value);

  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::size_t size() const { return bytes_.size(); }

 private:
  void word(uint16_t w);
  std::vector<uint8_t> bytes_;
  bool firstInBlock_ = false;
};

}  // namespace rad::tools::radgen
