/*
 * Builds the commands for the instrument and turns the bytes it sends back into typed readings.
 * Protocol works on one command at a time: expect() names it and prepares its reply, then decode()
 * reads each arrival according to that pending command. Replies with readings are gathered without
 * their line ends, cut by position in fieldAt() and reported through ProtocolEvents, while
 * download bytes pass through the receiver to writeData(). expect() must come before the arrivals
 * it is meant for; after expectNothing() or endTransfer() they are dropped. The free functions
 * keep no state.
 */
#include "link/protocol/protocol.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "files/printable_name.h"
#include "files/utf8.h"

namespace rad::link::protocol {

// The views point at string literals, so they stay valid after the call. Commands with a parameter
// are built by setTimeCommand and its neighbours, and their code gives an empty view here.
std::string_view commandBytes(uint8_t code) {
  switch (code) {
    case cmd::kPresence: return "@\r";
    case cmd::kTime: return "T\r";
    case cmd::kNumber: return "N\r";
    case cmd::kSensitivity: return "E\r";
    case cmd::kDate: return "D\r";
    case cmd::kLastSeries: return "P ss\r";
    case cmd::kAllData: return "A ss\r";
    case cmd::kLastActivity: return "L\r";
    case cmd::kMeanActivity: return "Q\r";
    case cmd::kStop: return "R\r";
    case cmd::kStart: return "B\r";
    case cmd::kClear: return "Z\r";
    default: return {};
  }
}

int64_t timeOfDayMs(const LocalTime& t) {
  return ((static_cast<int64_t>(t.hour) * 60 + t.minute) * 60 + t.second) * 1000 + t.msec;
}

// The difference is not wrapped at midnight: instrument 00:00:10 against computer 23:59:50 gives
// 10 - 86390 = -86380 s, almost a whole day back. instrumentTimeOfDay wraps the sum, so it still
// arrives at 00:00:10.
double clockOffsetFor(int h, int m, int s, const LocalTime& now) {
  const int64_t instrument = static_cast<int64_t>(h) * 3600 + m * 60 + s;
  const int64_t computer = (timeOfDayMs(now) - now.msec) / 1000;
  return static_cast<double>(instrument - computer) / 86400.0;
}

// kClockUnknown is not recognised here and would give an ordinary-looking time, so a caller has to
// test for it first.
Hms instrumentTimeOfDay(const LocalTime& now, double offsetDays) {
  // Whole milliseconds, so that a day fraction never lands a hair below a second.
  const auto offsetMs = static_cast<int64_t>(std::llround(offsetDays * static_cast<double>(kMsPerDay)));
  // The remainder keeps the sign of the sum, so a negative one needs a day added: 00:00:05 with an
  // offset of -10 s gives -5000 ms, then 86395000, which is 23:59:55.
  int64_t ms = (timeOfDayMs(now) + offsetMs) % kMsPerDay;
  if (ms < 0) ms += kMsPerDay;
  const auto sec = static_cast<int>(ms / 1000);
  return {sec / 3600, sec / 60 % 60, sec % 60};
}

std::optional<long> parseWholeInt(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  // Refuses empty text and a lone sign. Nine digits at most, leading zeros counted, keep the value
  // within a 32-bit long.
  if (i == text.size() || text.size() - i > 9) return std::nullopt;
  long v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    v = v * 10 + (text[i] - '0');
  }
  return negative ? -v : v;
}

std::string substringAt(std::string_view reply, std::size_t pos, std::size_t len) {
  // substr throws when it starts past the end, and position 0 would wrap around. A field that is
  // only partly there comes back shorter: position 11, length 5 of a 12-character reply gives two
  // characters.
  if (pos == 0 || pos > reply.size()) return {};
  return std::string(reply.substr(pos - 1, len));
}

std::string cp1251ToUtf8(std::string_view bytes) {
  // 0x80..0xBF: the odd letters and signs of the page; 0xC0..0xFF: А..я in order.
  static constexpr std::array<char16_t, 64> kHigh = {
      0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
      0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122,
      0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
      0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
      0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    // char may be signed; without the cast, bytes from 0x80 up could compare as negative and be
    // taken for ASCII.
    const auto b = static_cast<uint8_t>(c);
    if (b == 0) continue;
    if (b < 0x80) {
      out.push_back(c);
      continue;
    }
    // 0xE0 becomes 0x0410 + 0x20 = U+0430. Bytes below 0x80 have already been handled, so the
    // table index stays within 0..63.
    files::appendUtf8(out, b >= 0xC0 ? char32_t(0x0410 + (b - 0xC0)) : char32_t(kHigh[b - 0x80]));
  }
  return out;
}

std::string setTimeCommand(const LocalTime& now) {
  using files::zeroPadded;
  return "ST " + zeroPadded(now.hour, 2) + ":" + zeroPadded(now.minute, 2) + ":" + zeroPadded(now.second, 2) + "\r";
}

std::string setDateCommand(const LocalTime& now) {
  using files::zeroPadded;
  return "SD " + zeroPadded(now.year % 100, 2) + "." + zeroPadded(now.month, 2) + "." + zeroPadded(now.day, 2) + "\r";
}

std::optional<std::string> instrumentNumberText(std::string_view typed) {
  const auto v = parseWholeInt(typed);
  // A minus sign parses but fails the range, and spaces are refused by parseWholeInt.
  if (!v || *v < 1 || *v > 65520) return std::nullopt;
  // Built from the value, so "+7" or "000007" still give the five digits the command takes.
  return files::zeroPadded(*v, 5);
}

std::optional<std::string> sensitivityDigits(std::string_view typed) {
  const auto v = parseWholeInt(typed);
  if (!v || *v < 50 || *v > 500) return std::nullopt;
  // The command takes a fixed width, so 50 is sent as "050".
  return files::zeroPadded(*v, 3);
}

// Dropping CR and LF keeps the character positions independent of line ends. A zero byte is stored
// and takes up a position like any other, and it is still reported when the reply is already full,
// so the wait can end even then.
void Protocol::gather(std::string& into, const uint8_t* data, std::size_t n, bool* sawZero) {
  for (std::size_t i = 0; i < n; ++i) {
    const uint8_t b = data[i];
    if (b == 13 || b == 10) continue;
    if (into.size() < kReplyLimit) into.push_back(static_cast<char>(b));
    if (b == 0 && sawZero) *sawZero = true;
  }
}

Reading readingOf(std::string_view cp1251) {
  Reading r{cp1251ToUtf8(cp1251), std::nullopt};
  // Only the value is cut here; a zero byte left in would make parseWholeInt refuse the number.
  cp1251 = cp1251.substr(0, cp1251.find('\0'));  // the reply's end byte ends its number
  const auto first = cp1251.find_first_not_of(' ');
  // parseWholeInt accepts signs, so they are turned away here. A blank field also ends up with no
  // value.
  if (first != std::string_view::npos && cp1251[first] != '-' && cp1251[first] != '+') {
    const auto last = cp1251.find_last_not_of(' ');
    r.value = parseWholeInt(cp1251.substr(first, last - first + 1));
  }
  return r;
}

Reading fieldAt(std::string_view reply, std::size_t pos, std::size_t len, long limit) {
  const std::string chars = substringAt(reply, pos, len);
  Reading r = readingOf(chars);
  // Past this point the field holds at least one digit, so front() and back() below have a
  // character to look at.
  if (!r.value) return r;
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  const std::string_view number = std::string_view(chars).substr(0, chars.find('\0'));
  // Positions pos-1 and pos+len, 1-based: the characters just outside the field.
  const bool continuedBefore =
      pos >= 2 && digit(number.front()) && (digit(reply[pos - 2]) || reply[pos - 2] == '-' || reply[pos - 2] == '+');
  // With "123456" from position 11 and a length of 5, the field reads "12345", but the 6 at
  // position 16 shows it was cut, so there is no value. A field ended early by a zero byte cannot
  // continue.
  const bool continuedAfter =
      number.size() == len && digit(number.back()) && pos + len <= reply.size() && digit(reply[pos + len - 1]);
  // Only the value is dropped; the text stays for showing what was received.
  if (continuedBefore || continuedAfter || *r.value > limit) r.value.reset();
  return r;
}

void Protocol::expect(uint8_t code) {
  switch (code) {
    case cmd::kPresence: instrumentAnswered_ = false; break;
    case cmd::kTime: timeReply_.clear(); break;
    case cmd::kNumber:
    case cmd::kSensitivity:
    case cmd::kLastActivity:
    case cmd::kMeanActivity:
      // These four commands share one buffer, so leftovers of the previous reply would shift the
      // positions of the next.
      replyText_.clear();
      sensitivityDecoded_ = false;
      break;
    case cmd::kDate: dateReply_.clear(); break;
    case cmd::kClear: firstByteSeen_ = false; break;
    case cmd::kLastSeries: receiver_.start(DownloadKind::LastSeries); break;
    case cmd::kAllData: receiver_.start(DownloadKind::AllData); break;
    default: break;  // the set commands keep what their first byte was
  }
  pendingCommand_ = code;
  // The time command leaves the flag as it was, so asking for the time does not disturb a wait
  // already under way.
  if (code != cmd::kTime) awaitingReply_ = code != cmd::kNoReply;
}

void Protocol::expectNothing() {
  awaitingReply_ = false;
  pendingCommand_ = cmd::kNoReply;
}

void Protocol::endTransfer() {
  receiver_.stop();
  expectNothing();
}

void Protocol::decode(const uint8_t* data, std::size_t n, const LocalTime& now, ProtocolEvents& events) {
  bool zero = false;
  switch (pendingCommand_) {
    case cmd::kPresence:
      for (std::size_t i = 0; i < n; ++i) {
        if (data[i] != 0x40) continue;
        instrumentAnswered_ = true;
        awaitingReply_ = false;
        // A fresh presence answer voids the offset known so far; it stays unknown until a time is
        // read or clockSet() is called.
        clockOffset_ = kClockUnknown;
        events.presenceAnswered();
      }
      break;
    case cmd::kTime:
      // Taken only while the buffer is empty, so a reply arriving in pieces keeps the moment of
      // its first characters.
      if (timeReply_.empty()) timeReplyAt_ = now;
      gather(timeReply_, data, n, nullptr);
      decodeTime(events);
      break;
    case cmd::kNumber:
      gather(replyText_, data, n, &zero);
      if (zero) awaitingReply_ = false;
      // The number is reported only once the zero byte has ended the wait, so a half-received
      // number is not taken for a whole one.
      if (!awaitingReply_) events.numberRead(fieldAt(replyText_, 11, 5, kNumberLimit));
      break;
    case cmd::kSensitivity:
      gather(replyText_, data, n, &zero);
      if (zero) awaitingReply_ = false;
      // The field ends at position 30; waiting for a 31st character lets fieldAt see whether
      // another digit follows. The flag limits this to one report per reply.
      if (!sensitivityDecoded_ && replyText_.size() > 30) {
        sensitivityDecoded_ = true;
        events.sensitivityRead(fieldAt(replyText_, 28, 3, 999));
      }
      break;
    case cmd::kDate:
      gather(dateReply_, data, n, &zero);
      if (zero) awaitingReply_ = false;
      // The day ends at position 17. Later arrivals under this command report the date again, so a
      // handler must accept repeats.
      if (dateReply_.size() > 16)
        events.dateRead(fieldAt(dateReply_, 10, 2, 99), fieldAt(dateReply_, 13, 2, 99), fieldAt(dateReply_, 16, 2, 99));
      break;
    case cmd::kLastSeries:
    case cmd::kAllData: decodeDownload(data, n, events); break;
    case cmd::kLastActivity:
    case cmd::kMeanActivity:
      gather(replyText_, data, n, &zero);
      if (!zero) break;
      awaitingReply_ = false;
      if (pendingCommand_ == cmd::kLastActivity)
        events.activityRead(false, fieldAt(replyText_, 18, 5, 99999));
      else
        events.activityRead(true, fieldAt(replyText_, 25, 5, 99999));
      break;
    case cmd::kStop:
    case cmd::kStart:
      for (std::size_t i = 0; i < n; ++i)
        if (data[i] == 0) awaitingReply_ = false;
      break;
    case cmd::kClear:
    case cmd::kSetParameter:
      for (std::size_t i = 0; i < n; ++i) {
        // The first byte after a clear command only sets the flag, even if it is zero: 00 00 ends
        // the wait at its second byte. The flag survives expectMore(), so in the following reply a
        // zero counts at once.
        if (data[i] == 0 && firstByteSeen_)
          awaitingReply_ = false;
        else
          firstByteSeen_ = true;
      }
      break;
    default: break;
  }
}

void Protocol::decodeTime(ProtocolEvents& events) {
  if (timeReply_.size() < 18) return;
  const Reading hh = fieldAt(timeReply_, 11, 2, 23), mm = fieldAt(timeReply_, 14, 2, 59),
                ss = fieldAt(timeReply_, 17, 2, 59);
  // An hour of 25 has no value, so the earlier offset is kept, yet the characters are still
  // reported below.
  if (hh.value && mm.value && ss.value)
    clockOffset_ = clockOffsetFor(static_cast<int>(*hh.value), static_cast<int>(*mm.value), static_cast<int>(*ss.value),
                                  timeReplyAt_);
  events.timeRead(hh, mm, ss);
}

void Protocol::decodeDownload(const uint8_t* data, std::size_t n, ProtocolEvents& events) {
  std::vector<uint8_t>& out = chunk_;
  out.clear();
  const ReceiveOutcome r = receiver_.feed(data, n, out);
  // Storing comes before any report, so the last bytes are written before transferDone() is
  // called. A failed write ends the transfer whatever else this arrival held.
  if (!out.empty() && !events.writeData(out.data(), out.size())) {
    endTransfer();
    events.dataWriteFailed();
    return;
  }
  if (r.progress >= 0) events.downloadProgress(r.progress);
  if (r.end == ReceiveOutcome::End::NoData) {
    endTransfer();  // bytes that come while the message is up are discarded
    events.noDataToDownload();
  } else if (r.end == ReceiveOutcome::End::Finished) {
    // Ending first means a command the handler starts through expect() is not wiped afterwards.
    endTransfer();
    events.transferDone();
  } else if (r.end == ReceiveOutcome::End::TooLong) {
    endTransfer();
    events.streamTooLong();
  }
}

}  // namespace rad::link::protocol
