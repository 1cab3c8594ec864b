/*
 * Simulates the device as a state machine fed with bytes. receive assembles lines, across calls if
 * need be, and hands each finished one to command, which answers from the shifted host clock, the
 * memory image or the activity fields and may change the state. Two-step commands wait in confirm_
 * and confirmValue_ until an empty line carries them out or another line cancels them. Series have
 * no index: seriesBlocks walks the memory again whenever the last one is needed.
 */
#include "programs/orissim/instrument.h"

#include <cstdio>
#include <string_view>

#include "files/printable_name.h"

namespace rad::programs::orissim {

namespace {

// Packs two decimal digits into one byte, tens in the high half: 59 becomes 0x59. The value must
// lie in 0 to 99.
uint8_t bcd(int v) { return uint8_t((v / 10) << 4 | (v % 10)); }

// Writes five bytes at p and moves p past them without a bounds check, so the caller must have
// made room. The top two bits of the month byte mark a series' first record: December is 0xD2
// there and 0x12 elsewhere.
void putRecord(std::vector<uint8_t>& m, std::size_t& p, const std::tm& t, bool first) {
  const int mon = t.tm_mon + 1;
  m[p++] = uint8_t((first ? 0xC0 : 0x00) | bcd(mon));
  m[p++] = bcd(t.tm_mday);
  m[p++] = bcd(t.tm_hour);
  m[p++] = bcd(t.tm_min);
  m[p++] = bcd(t.tm_sec);
}

// The result has exactly `width` characters, since resize also cuts text that is longer.
std::string padded(std::string s, std::size_t width) {
  s.resize(width, ' ');
  return s;
}

// Spaces in front up to `width` characters.
std::string numberText(unsigned v, int width) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%*u", width, v);
  return buf;
}

using rad::files::zeroPadded;

std::string allBytesBut(std::string_view excluded) {
  std::string s;
  // The counter is an int because a byte-sized one would wrap at 255 and never end the loop.
  for (int b = 0; b < 256; ++b)
    if (excluded.find(char(b)) == std::string_view::npos) s += char(b);
  return s;
}

// What the link program discards in the state in which it awaits the reply to `line`.
std::string ignorableBefore(const std::string& line, bool confirming) {
  using namespace std::string_literals;
  if (line == "@") return allBytesBut("@");  // only "@" counts
  if (line.size() == 1 && std::string_view("TNEDLQ").find(line[0]) != std::string_view::npos)
    return "\r\n";                                            // text replies skip line ends
  // The s suffix keeps the zero as a real character; a plain "\0" would convert to an empty view
  // and exclude nothing.
  if (line == "R" || line == "B") return allBytesBut("\0"s);  // only a zero ends the wait
  if (line == "P ss") return allBytesBut("\x92\xF0\xF8");
  if (line == "A ss") return allBytesBut("\xF1");
  if (line.empty()) return confirming ? allBytesBut("\0"s) : allBytesBut("");
  if (line.compare(0, 3, "ST ") == 0 || line.compare(0, 3, "SD ") == 0) return allBytesBut("");  // nothing awaited
  // Z, SN, SE: the instrument's own first byte must come first.
  return {};
}

// Guards the stoul calls, which would throw on text without digits and would accept a leading sign
// or space.
bool allDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

std::vector<uint8_t> defaultMemory() {
  std::vector<uint8_t> m(kMemoryBytes, 0);
  m[0] = 0xD2;
  m[1] = 0x04;  // number 1234
  m[2] = 0x7D;
  m[3] = 0x00;  // sensitivity 125: 1.25e-5
  struct Series {
    int number, year, mon, day, hour, records, stepMin;
  };
  // The first crosses New Year; the others are ordinary days.
  const Series series[] = {{1, 2023, 12, 31, 20, 9, 60}, {2, 2024, 3, 5, 10, 21, 30}, {3, 2024, 6, 14, 8, 49, 20}};
  std::size_t p = 4;
  for (const auto& s : series) {
    m[p++] = uint8_t(s.number);
    m[p++] = uint8_t(0x80 | (s.number >> 8));
    m[p++] = uint8_t(s.year - 2000);
    std::tm t{};
    t.tm_year = s.year - 1900;
    t.tm_mon = s.mon - 1;
    t.tm_mday = s.day;
    t.tm_hour = s.hour;
    // timegm and gmtime_r both work in UTC, so the built-in image is the same in whatever zone the
    // host runs.
    std::time_t at = timegm(&t);
    for (int r = 0; r < s.records; ++r) {
      std::tm rec{};
      // Gives 0, 37, 24, 11 and so on, always under 50 seconds. The shortest step is 20 minutes,
      // so records stay in order.
      const std::time_t jitter = (r * 37) % 50;  // measurements are not exactly periodic
      const std::time_t when = at + r * s.stepMin * 60 + jitter;
      gmtime_r(&when, &rec);
      putRecord(m, p, rec, r == 0);
    }
    m[p++] = 0x00;
    m[p++] = 0xF8;
  }
  return m;
}

// The fixed size lets other methods read the four header bytes and take begin() + 4 without
// checking.
Instrument::Instrument(std::vector<uint8_t> memory) : memory_(std::move(memory)) { memory_.resize(kMemoryBytes, 0); }

std::vector<Instrument::Block> Instrument::seriesBlocks() const {
  // The reader's walk over the memory (flags, 0x8F, 0xF8).
  std::vector<Block> blocks;
  const auto& m = memory_;
  std::size_t p = 4;
  // A block starts with a two-byte number word and a year byte, so its first record is at p + 3.
  // Zeros there, as in cleared memory, end the walk.
  while (p + 4 < m.size() && (m[p + 3] & 0xC0) == 0xC0) {
    Block b{p, 0, uint16_t(m[p] | m[p + 1] << 8)};
    std::size_t q = p + 3;
    bool stop = false;
    for (;;) {
      if (q + 1 >= m.size()) {
        q = m.size();
        stop = true;
        break;
      }
      if (m[q] == 0x8F) {
        stop = true;
        break;
      }
      // The end pair is recognised by its second byte, where a record holds its BCD day, at most
      // 0x31. A series of 21 records thus spans 3 + 105 + 2 = 110 bytes.
      if (m[q + 1] == 0xF8) {
        q += 2;
        break;
      }
      q += 5;
    }
    b.end = std::min(q, m.size());
    blocks.push_back(b);
    if (stop) break;
    p = b.end;
  }
  return blocks;
}

std::vector<uint8_t> Instrument::lastSeries() const {
  const auto blocks = seriesBlocks();
  if (blocks.empty()) return {};
  const Block& b = blocks.back();
  std::vector<uint8_t> out(memory_.begin(), memory_.begin() + 4);
  out.insert(out.end(), memory_.begin() + std::ptrdiff_t(b.begin), memory_.begin() + std::ptrdiff_t(b.end));
  if (out.back() != 0xF8) out.push_back(0xF8);  // a cut block still ends its stream
  return out;
}

std::tm Instrument::currentTime(std::time_t hostNow) const {
  const std::time_t t = hostNow + clockOffset;
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

void Instrument::startSeries(std::time_t hostNow) {
  const auto blocks = seriesBlocks();
  std::size_t p = blocks.empty() ? 4 : blocks.back().end;
  // The word carries 0x8000 as a flag, so 0x8003 is series 3 and the next is 4. Past 32767 the
  // number wraps to 0.
  const uint16_t number = blocks.empty() ? 1 : uint16_t((blocks.back().word - 0x8000 + 1) & 0x7FFF);
  // Ten bytes are needed: three of block header, one five-byte record and the end pair. Without
  // them nothing is written.
  if (p + 3 + 5 + 2 > memory_.size()) return;  // memory full
  const std::tm now = currentTime(hostNow);
  memory_[p++] = uint8_t(number);
  memory_[p++] = uint8_t(0x80 | (number >> 8));
  memory_[p++] = uint8_t(now.tm_year - 100);
  putRecord(memory_, p, now, true);
  memory_[p++] = 0x00;
  memory_[p++] = 0xF8;
}

Instrument::Output Instrument::receive(const uint8_t* data, std::size_t n, std::time_t hostNow) {
  Output out;
  for (std::size_t i = 0; i < n; ++i) {
    const char c = char(data[i]);
    if (c == '\n') continue;
    if (c != '\r') {
      // Excess characters are dropped, and a line cut at 64 cannot match a command, the longest of
      // which has 11.
      if (line_.size() < 64) line_ += c;
      continue;
    }
    out.commands.push_back(line_);
    // Read before command() runs, because that call resets confirm_ and the noise set for an empty
    // line depends on it.
    const bool confirming = confirm_ != Confirm::None;
    for (auto& r : command(line_, hostNow)) {
      r.command = line_;
      r.ignorable = ignorableBefore(line_, confirming);
      out.replies.push_back(std::move(r));
    }
    line_.clear();
  }
  return out;
}

std::vector<Instrument::Reply> Instrument::command(const std::string& line, std::time_t hostNow) {
  using namespace std::string_literals;
  const std::tm now = currentTime(hostNow);
  if (line.empty()) {
    // The confirmation of a two-step command.
    const Confirm what = confirm_;
    confirm_ = Confirm::None;
    switch (what) {
      case Confirm::None: return {};
      case Confirm::Clear:
        // The first four bytes stay, so the serial number and sensitivity survive a clearing.
        std::fill(memory_.begin() + 4, memory_.end(), uint8_t(0));
        measuring_ = false;
        break;
      case Confirm::Number:
        memory_[0] = uint8_t(confirmValue_);
        memory_[1] = uint8_t(confirmValue_ >> 8);
        break;
      case Confirm::Sensitivity:
        memory_[2] = uint8_t(confirmValue_);
        memory_[3] = uint8_t(confirmValue_ >> 8);
        break;
    }
    return {{"OK\0"s}};
  }
  // A line that is not empty cancels a pending confirmation, even if it is not recognised below.
  confirm_ = Confirm::None;
  if (line == "@") return {{"@"}};
  if (line == "T")
    return {{padded("Clock now", 10) + zeroPadded(now.tm_hour, 2) + ":" + zeroPadded(now.tm_min, 2) + ":" +
             zeroPadded(now.tm_sec, 2) + "\r\n"}};
  if (line == "N") return {{padded("Serial N:", 10) + zeroPadded(number(), 5) + "\r\n\0"s}};
  if (line == "E")
    return {{padded("Sensitivity, 1e-5 m3/(s*Bq):", 27) + zeroPadded(sensitivity() % 1000, 3) + "\r\n\0"s}};
  if (line == "D")
    return {{padded("Date now", 9) + zeroPadded(now.tm_year % 100, 2) + "." + zeroPadded(now.tm_mon + 1, 2) + "." +
             zeroPadded(now.tm_mday, 2) + "\r\n\0"s}};
  if (line == "L") return {{padded("Last activity:", 17) + numberText(lastActivity, 5) + "\r\n\0"s}};
  if (line == "Q") return {{padded("Mean activity of series:", 24) + numberText(meanActivity, 5) + "\r\n\0"s}};
  if (line == "R") {
    measuring_ = false;
    return {{"\0"s}};
  }
  if (line == "B") {
    measuring_ = true;
    startSeries(hostNow);
    return {{"\0"s}};
  }
  if (line == "Z") {
    confirm_ = Confirm::Clear;
    return {{"\0Clear memory? \0"s}};
  }
  if (line == "P ss") {
    const auto series = lastSeries();
    // With no series stored the answer is the single byte 0x92 in place of 0xF0 and data.
    if (series.empty()) return {{"\x92"s, true}};
    return {{"\xF0"s + std::string(series.begin(), series.end()), true}};
  }
  if (line == "A ss") return {{"\xF1"s + std::string(memory_.begin(), memory_.end()), true}};
  if (line.size() == 8 && line.compare(0, 3, "SN ") == 0 && allDigits(line.substr(3))) {
    const unsigned v = unsigned(std::stoul(line.substr(3)));
    // The number must fit the two header bytes. "SN 70000" gets no reply and leaves nothing to
    // confirm.
    if (v < 1 || v > 65535) return {};
    confirm_ = Confirm::Number;
    confirmValue_ = v;
    return {{"Number " + line.substr(3) + "? \0"s}};
  }
  if (line.size() == 6 && line.compare(0, 3, "SE ") == 0 && allDigits(line.substr(3))) {
    confirm_ = Confirm::Sensitivity;
    confirmValue_ = unsigned(std::stoul(line.substr(3)));
    return {{"Sensitivity " + line.substr(3) + "? \0"s}};
  }
  int a = 0, b = 0, c = 0;
  if (line.size() == 11 && std::sscanf(line.c_str(), "ST %2d:%2d:%2d", &a, &b, &c) == 3) {
    const long want = a * 3600L + b * 60 + c, have = now.tm_hour * 3600L + now.tm_min * 60 + now.tm_sec;
    // `have` already includes the current offset, so the difference is added to it: at 10:00:00,
    // "ST 12:30:00" adds 9000 seconds.
    clockOffset += want - have;
    return {{"OK\0"s}};
  }
  if (line.size() == 11 && std::sscanf(line.c_str(), "SD %2d.%2d.%2d", &a, &b, &c) == 3) {
    std::tm from = now, to = now;
    to.tm_year = 100 + a;
    to.tm_mon = b - 1;
    to.tm_mday = c;
    from.tm_isdst = to.tm_isdst = -1;
    from.tm_hour = to.tm_hour = 12;  // whole days, whatever the daylight saving
    const std::time_t f = mktime(&from), t = mktime(&to);
    if (f != -1 && t != -1) clockOffset += long((t - f) / 86400) * 86400;
    return {{"OK\0"s}};
  }
  // Unknown or malformed lines are met with silence, not with an error reply.
  return {};
}

}  // namespace rad::programs::orissim
