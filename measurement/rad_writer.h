#pragma once
// Writes measurement file bytes the way the instrument sends them: header, series
// blocks of packed-decimal time records, block end pairs. Plain C++.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "measurement/calendar.h"

namespace rad::measurement {

uint8_t bcd(int v);        // 0..99
uint8_t monthCode(int m);  // 1..12 -> 0x01..0x09, 0x10..0x12

class RadWriter {
 public:
  RadWriter(uint16_t instrument, uint16_t sensitivity);

  // Series word 0x8000 + number and the year byte (year - 2000); the records keep
  // no year of their own.
  RadWriter& beginBlock(uint16_t seriesNumber, int64_t year);
  // The first record after beginBlock carries both flag bits.
  RadWriter& record(const CivilTime& t);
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

}  // namespace rad::measurement
