/*
 * Turns calendar stamps into second counts and back, and appends file bytes to a growing buffer.
 * The writer emits the header on construction; after that the caller keeps the order beginBlock,
 * records, endBlock, which nothing here checks. One flag, set by beginBlock and cleared by the
 * next record, links the two.
 */
#include "tools/radgen/rad_writer.h"

namespace rad::tools::radgen {

namespace {
constexpr int64_t kDay = 86400;

// Days since 1970-01-01 (H. Hinnant's civil calendar algorithms).
int64_t daysFromCivil(int64_t y, int m, int d) {
  // Years are counted from 1 March, so a leap day falls at the end: January and February belong to
  // the year before, and 29 February becomes day 337 + 28 = 365.
  y -= m <= 2 ? 1 : 0;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

const int64_t kEpoch2000 = daysFromCivil(2000, 1, 1);
}  // namespace

int64_t toSeconds(const Stamp& s) {
  return (daysFromCivil(s.year, s.month, s.day) - kEpoch2000) * kDay + s.hour * 3600 + s.minute * 60 + s.second;
}

Stamp fromSeconds(int64_t t) {
  int64_t days = t / kDay;
  int64_t rest = t % kDay;
  // Division rounds toward zero, so times before 2000 need a borrowed day: -1 gives rest 86399 and
  // day -1, which is 1999-12-31 23:59:59.
  if (rest < 0) {
    rest += kDay;
    --days;
  }
  const int64_t z = days + kEpoch2000 + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  Stamp s;
  s.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  s.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  s.year = static_cast<int>(yoe + era * 400 + (s.month <= 2 ? 1 : 0));
  s.hour = static_cast<int>(rest / 3600);
  s.minute = static_cast<int>(rest / 60 % 60);
  s.second = static_cast<int>(rest % 60);
  return s;
}

uint8_t bcd(int v) { return static_cast<uint8_t>((v / 10) * 16 + v % 10); }

uint8_t monthCode(int m) { return m < 10 ? static_cast<uint8_t>(m) : static_cast<uint8_t>(0x10 + m - 10); }

RadWriter::RadWriter(uint16_t instrument, uint16_t sensitivity) {
  word(instrument);
  word(sensitivity);
}

void RadWriter::word(uint16_t w) {
  // Low byte first: 400 = 0x0190 is stored as 0x90 0x01.
  bytes_.push_back(static_cast<uint8_t>(w & 0xFF));
  bytes_.push_back(static_cast<uint8_t>(w >> 8));
}

RadWriter& RadWriter::beginBlock(uint16_t seriesNumber, int year) {
  word(static_cast<uint16_t>(0x8000 + seriesNumber));
  bytes_.push_back(static_cast<uint8_t>(year - 2000));
  firstInBlock_ = true;
  return *this;
}

RadWriter& RadWriter::record(const Stamp& s) {
  return rawRecord(monthCode(s.month), bcd(s.day), bcd(s.hour), bcd(s.minute), bcd(s.second));
}

RadWriter& RadWriter::rawRecord(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4) {
  // December opening a block becomes 0x12 | 0xC0 = 0xD2; later records keep the plain month code.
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

}  // namespace rad::tools::radgen
