#include "protocol.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace rad::link {

std::string_view CommandBytes(uint8_t code) {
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

int64_t TimeOfDayMs(const LocalTime& t) {
  return ((static_cast<int64_t>(t.hour) * 60 + t.minute) * 60 + t.second) * 1000 + t.msec;
}

double ClockOffsetFor(int h, int m, int s, const LocalTime& now) {
  const int64_t instrument = (static_cast<int64_t>(h) * 3600 + m * 60 + s) * 1000;
  return static_cast<double>(instrument - TimeOfDayMs(now)) / static_cast<double>(kMsPerDay);
}

Hms InstrumentTimeOfDay(const LocalTime& now, double offsetDays) {
  // Whole milliseconds, so that a day fraction never lands a hair below a second.
  const auto offsetMs = static_cast<int64_t>(std::llround(offsetDays * static_cast<double>(kMsPerDay)));
  int64_t ms = (TimeOfDayMs(now) + offsetMs) % kMsPerDay;
  if (ms < 0) ms += kMsPerDay;
  const auto sec = static_cast<int>(ms / 1000);
  return {sec / 3600, sec / 60 % 60, sec % 60};
}

std::string TwoDigits(int v) {
  std::string s = std::to_string(v);
  return v >= 0 && v < 10 ? "0" + s : s;
}

std::optional<long> ParseWholeInt(std::string_view text) {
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

std::string At(std::string_view reply, std::size_t pos, std::size_t len) {
  if (pos == 0 || pos > reply.size()) return {};
  return std::string(reply.substr(pos - 1, len));
}

std::string Cp1251ToUtf8(std::string_view bytes) {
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

std::string SensitivityText(std::string_view d) {
  std::string s;
  s += d.size() > 0 ? d[0] : ' ';
  s += '.';
  if (d.size() > 1) s += d[1];
  if (d.size() > 2) s += d[2];
  return s + " *10e-5";
}

std::string SensitivityLabel(std::string_view sensitivityText) {
  return "Чувствительность: " + std::string(sensitivityText) + " м^3/(c*Бк)";
}

std::string SetTimeCommand(const LocalTime& now) {
  return "ST " + TwoDigits(now.hour) + ":" + TwoDigits(now.minute) + ":" + TwoDigits(now.second) + "\r";
}

std::string SetDateCommand(const LocalTime& now) {
  return "SD " + TwoDigits(now.year % 100) + "." + TwoDigits(now.month) + "." + TwoDigits(now.day) + "\r";
}

namespace {
std::string ZeroPadded(long v, int width) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*ld", width, v);
  return buf;
}
}  // namespace

std::optional<std::string> InstrumentNumberText(std::string_view typed) {
  const auto v = ParseWholeInt(typed);
  if (!v || *v < 1 || *v > 65520) return std::nullopt;
  // Built from the value, so "+7" or "000007" still give the five digits the command takes.
  return ZeroPadded(*v, 5);
}

std::optional<std::string> SensitivityDigits(std::string_view typed) {
  const auto v = ParseWholeInt(typed);
  if (!v || *v < 50 || *v > 500) return std::nullopt;
  return ZeroPadded(*v, 3);
}

void Protocol::Gather(std::string& into, const uint8_t* data, std::size_t n, bool* sawZero) {
  for (std::size_t i = 0; i < n; ++i) {
    const uint8_t b = data[i];
    if (b == 13 || b == 10) continue;
    if (into.size() < kReplyLimit) into.push_back(static_cast<char>(b));
    if (b == 0 && sawZero) *sawZero = true;
  }
}

void Protocol::EndTransfer() {
  receiver_.Stop();
  AwaitingReply = false;
  PendingCommand = cmd::kNoReply;
}

void Protocol::Decode(const uint8_t* data, std::size_t n, const LocalTime& now, ProtocolEvents& events) {
  bool zero = false;
  switch (PendingCommand) {
    case cmd::kPresence:
      for (std::size_t i = 0; i < n; ++i) {
        if (data[i] != 0x40) continue;
        InstrumentAnswered = true;
        AwaitingReply = false;
        events.Show(Field::Status0, text::kConnected);
        events.Show(Field::Status1, "");
        ClockOffset = kClockUnknown;
      }
      break;
    case cmd::kTime:
      Gather(TimeReply, data, n, nullptr);
      DecodeTime(now, events);
      break;
    case cmd::kNumber:
      Gather(ReplyText, data, n, &zero);
      if (zero) AwaitingReply = false;
      if (!AwaitingReply) events.Show(Field::DevNum, text::kNumberPrefix + Cp1251ToUtf8(At(ReplyText, 11, 5)));
      break;
    case cmd::kSensitivity:
      Gather(ReplyText, data, n, &zero);
      if (zero) AwaitingReply = false;
      if (!sensitivityDecoded_ && ReplyText.size() > 30) {
        sensitivityDecoded_ = true;
        ReplyText = SensitivityText(ReplyText.substr(27, 3));
        events.Show(Field::Feel, SensitivityLabel(Cp1251ToUtf8(ReplyText)));
      }
      break;
    case cmd::kDate:
      events.Show(Field::CompDay, TwoDigits(now.day));
      events.Show(Field::CompMon, TwoDigits(now.month));
      events.Show(Field::CompYear, TwoDigits(now.year % 100));
      Gather(DateReply, data, n, &zero);
      if (zero) AwaitingReply = false;
      if (DateReply.size() > 16) {
        events.Show(Field::SerYear, Cp1251ToUtf8(At(DateReply, 10, 2)));
        events.Show(Field::SerMon, Cp1251ToUtf8(At(DateReply, 13, 2)));
        events.Show(Field::SerDay, Cp1251ToUtf8(At(DateReply, 16, 2)));
      }
      break;
    case cmd::kLastSeries:
    case cmd::kAllData:
      DecodeDownload(data, n, events);
      break;
    case cmd::kLastActivity:
    case cmd::kMeanActivity:
      Gather(ReplyText, data, n, &zero);
      if (zero) AwaitingReply = false;
      break;
    case cmd::kStop:
    case cmd::kStart:
      for (std::size_t i = 0; i < n; ++i)
        if (data[i] == 0) AwaitingReply = false;
      break;
    case cmd::kClear:
    case cmd::kSetParameter:
      for (std::size_t i = 0; i < n; ++i) {
        if (data[i] == 0 && FirstByteSeen) AwaitingReply = false;
        else FirstByteSeen = true;
      }
      break;
    default:
      break;
  }
}

void Protocol::DecodeTime(const LocalTime& now, ProtocolEvents& events) {
  if (TimeReply.size() < 18) return;
  const std::string hh = At(TimeReply, 11, 2), mm = At(TimeReply, 14, 2), ss = At(TimeReply, 17, 2);
  events.Show(Field::SerHr, Cp1251ToUtf8(hh));
  events.Show(Field::SerMin, Cp1251ToUtf8(mm));
  events.Show(Field::SerSec, Cp1251ToUtf8(ss));
  const auto h = ParseWholeInt(hh), m = ParseWholeInt(mm), s = ParseWholeInt(ss);
  if (!h || !m || !s || *h < 0 || *h > 23 || *m < 0 || *m > 59 || *s < 0 || *s > 59) return;
  ClockOffset = ClockOffsetFor(static_cast<int>(*h), static_cast<int>(*m), static_cast<int>(*s), now);
}

void Protocol::DecodeDownload(const uint8_t* data, std::size_t n, ProtocolEvents& events) {
  std::vector<uint8_t>& out = chunk_;
  out.clear();
  const ReceiveOutcome r = receiver_.Feed(data, n, out);
  if (!out.empty() && !events.WriteData(out.data(), out.size())) {
    EndTransfer();
    events.WriteFailed();
    return;
  }
  if (r.progress >= 0) events.Show(Field::Status1, ProgressText(r.progress));
  if (r.end == ReceiveOutcome::End::NoData) {
    EndTransfer();  // bytes that come while the message is up are discarded
    events.NoData();
  } else if (r.end == ReceiveOutcome::End::Finished) {
    EndTransfer();
    events.TransferDone();
  } else if (r.end == ReceiveOutcome::End::TooLong) {
    EndTransfer();
    events.StreamTooLong();
  }
}

}  // namespace rad::link
