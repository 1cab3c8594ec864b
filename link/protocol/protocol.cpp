#include "protocol.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace rad::link {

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

double clockOffsetFor(int h, int m, int s, const LocalTime& now) {
  const int64_t instrument = (static_cast<int64_t>(h) * 3600 + m * 60 + s) * 1000;
  return static_cast<double>(instrument - timeOfDayMs(now)) / static_cast<double>(kMsPerDay);
}

Hms instrumentTimeOfDay(const LocalTime& now, double offsetDays) {
  // Whole milliseconds, so that a day fraction never lands a hair below a second.
  const auto offsetMs = static_cast<int64_t>(std::llround(offsetDays * static_cast<double>(kMsPerDay)));
  int64_t ms = (timeOfDayMs(now) + offsetMs) % kMsPerDay;
  if (ms < 0) ms += kMsPerDay;
  const auto sec = static_cast<int>(ms / 1000);
  return {sec / 3600, sec / 60 % 60, sec % 60};
}

std::string twoDigits(int v) {
  std::string s = std::to_string(v);
  return v >= 0 && v < 10 ? "0" + s : s;
}

std::optional<long> parseWholeInt(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i == text.size() || text.size() - i > 9) return std::nullopt;
  long v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    v = v * 10 + (text[i] - '0');
  }
  return negative ? -v : v;
}

std::string substringAt(std::string_view reply, std::size_t pos, std::size_t len) {
  if (pos == 0 || pos > reply.size()) return {};
  return std::string(reply.substr(pos - 1, len));
}

std::string cp1251ToUtf8(std::string_view bytes) {
  // 0x80..0xBF: the odd letters and signs of the page; 0xC0..0xFF: А..я in order.
  static constexpr std::array<char16_t, 64> kHigh = {
      0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039,
      0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
      0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408,
      0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
      0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB,
      0x0458, 0x0405, 0x0455, 0x0457};
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    const auto b = static_cast<uint8_t>(c);
    if (b == 0) continue;
    if (b < 0x80) {
      out.push_back(c);
      continue;
    }
    const char32_t cp = b >= 0xC0 ? char32_t(0x0410 + (b - 0xC0)) : char32_t(kHigh[b - 0x80]);
    if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

std::string sensitivityText(std::string_view d) {
  std::string s;
  s += d.size() > 0 ? d[0] : ' ';
  s += '.';
  if (d.size() > 1) s += d[1];
  if (d.size() > 2) s += d[2];
  return s + " *10e-5";
}

std::string sensitivityLabel(std::string_view sensitivityText) {
  return "Чувствительность: " + std::string(sensitivityText) + " м^3/(c*Бк)";
}

std::string setTimeCommand(const LocalTime& now) {
  return "ST " + twoDigits(now.hour) + ":" + twoDigits(now.minute) + ":" + twoDigits(now.second) + "\r";
}

std::string setDateCommand(const LocalTime& now) {
  return "SD " + twoDigits(now.year % 100) + "." + twoDigits(now.month) + "." + twoDigits(now.day) + "\r";
}

namespace {
std::string zeroPadded(long v, int width) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*ld", width, v);
  return buf;
}
}  // namespace

std::optional<std::string> instrumentNumberText(std::string_view typed) {
  const auto v = parseWholeInt(typed);
  if (!v || *v < 1 || *v > 65520) return std::nullopt;
  // Built from the value, so "+7" or "000007" still give the five digits the command takes.
  return zeroPadded(*v, 5);
}

std::optional<std::string> sensitivityDigits(std::string_view typed) {
  const auto v = parseWholeInt(typed);
  if (!v || *v < 50 || *v > 500) return std::nullopt;
  return zeroPadded(*v, 3);
}

void Protocol::gather(std::string& into, const uint8_t* data, std::size_t n, bool* sawZero) {
  for (std::size_t i = 0; i < n; ++i) {
    const uint8_t b = data[i];
    if (b == 13 || b == 10) continue;
    if (into.size() < kReplyLimit) into.push_back(static_cast<char>(b));
    if (b == 0 && sawZero) *sawZero = true;
  }
}

void Protocol::endTransfer() {
  receiver_.stop();
  awaitingReply = false;
  pendingCommand = cmd::kNoReply;
}

void Protocol::decode(const uint8_t* data, std::size_t n, const LocalTime& now, ProtocolEvents& events) {
  bool zero = false;
  switch (pendingCommand) {
    case cmd::kPresence:
      for (std::size_t i = 0; i < n; ++i) {
        if (data[i] != 0x40) continue;
        instrumentAnswered = true;
        awaitingReply = false;
        events.showField(Field::Status0, text::kConnected);
        events.showField(Field::Status1, "");
        clockOffset = kClockUnknown;
      }
      break;
    case cmd::kTime:
      gather(timeReply, data, n, nullptr);
      decodeTime(now, events);
      break;
    case cmd::kNumber:
      gather(replyText, data, n, &zero);
      if (zero) awaitingReply = false;
      if (!awaitingReply) events.showField(Field::InstrumentNumber, text::kNumberPrefix + cp1251ToUtf8(substringAt(replyText, 11, 5)));
      break;
    case cmd::kSensitivity:
      gather(replyText, data, n, &zero);
      if (zero) awaitingReply = false;
      if (!sensitivityDecoded_ && replyText.size() > 30) {
        sensitivityDecoded_ = true;
        replyText = sensitivityText(replyText.substr(27, 3));
        events.showField(Field::Sensitivity, sensitivityLabel(cp1251ToUtf8(replyText)));
      }
      break;
    case cmd::kDate:
      events.showField(Field::ComputerDay, twoDigits(now.day));
      events.showField(Field::ComputerMonth, twoDigits(now.month));
      events.showField(Field::ComputerYear, twoDigits(now.year % 100));
      gather(dateReply, data, n, &zero);
      if (zero) awaitingReply = false;
      if (dateReply.size() > 16) {
        events.showField(Field::InstrumentYear, cp1251ToUtf8(substringAt(dateReply, 10, 2)));
        events.showField(Field::InstrumentMonth, cp1251ToUtf8(substringAt(dateReply, 13, 2)));
        events.showField(Field::InstrumentDay, cp1251ToUtf8(substringAt(dateReply, 16, 2)));
      }
      break;
    case cmd::kLastSeries:
    case cmd::kAllData:
      decodeDownload(data, n, events);
      break;
    case cmd::kLastActivity:
    case cmd::kMeanActivity:
      gather(replyText, data, n, &zero);
      if (zero) awaitingReply = false;
      break;
    case cmd::kStop:
    case cmd::kStart:
      for (std::size_t i = 0; i < n; ++i)
        if (data[i] == 0) awaitingReply = false;
      break;
    case cmd::kClear:
    case cmd::kSetParameter:
      for (std::size_t i = 0; i < n; ++i) {
        if (data[i] == 0 && firstByteSeen) awaitingReply = false;
        else firstByteSeen = true;
      }
      break;
    default:
      break;
  }
}

void Protocol::decodeTime(const LocalTime& now, ProtocolEvents& events) {
  if (timeReply.size() < 18) return;
  const std::string hh = substringAt(timeReply, 11, 2), mm = substringAt(timeReply, 14, 2), ss = substringAt(timeReply, 17, 2);
  events.showField(Field::InstrumentHour, cp1251ToUtf8(hh));
  events.showField(Field::InstrumentMinute, cp1251ToUtf8(mm));
  events.showField(Field::InstrumentSecond, cp1251ToUtf8(ss));
  const auto h = parseWholeInt(hh), m = parseWholeInt(mm), s = parseWholeInt(ss);
  if (!h || !m || !s || *h < 0 || *h > 23 || *m < 0 || *m > 59 || *s < 0 || *s > 59) return;
  clockOffset = clockOffsetFor(static_cast<int>(*h), static_cast<int>(*m), static_cast<int>(*s), now);
}

void Protocol::decodeDownload(const uint8_t* data, std::size_t n, ProtocolEvents& events) {
  std::vector<uint8_t>& out = chunk_;
  out.clear();
  const ReceiveOutcome r = receiver_.feed(data, n, out);
  if (!out.empty() && !events.writeData(out.data(), out.size())) {
    endTransfer();
    events.dataWriteFailed();
    return;
  }
  if (r.progress >= 0) events.showField(Field::Status1, progressText(r.progress));
  if (r.end == ReceiveOutcome::End::NoData) {
    endTransfer();  // bytes that come while the message is up are discarded
    events.noDataToDownload();
  } else if (r.end == ReceiveOutcome::End::Finished) {
    endTransfer();
    events.transferDone();
  } else if (r.end == ReceiveOutcome::End::TooLong) {
    endTransfer();
    events.streamTooLong();
  }
}

}  // namespace rad::link
