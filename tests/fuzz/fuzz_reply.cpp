// Reply decoding of the link: any arrivals under any pending command, with the
// command set-up of the session between them. Input is a list of steps, one byte each
// plus the bytes of an arrival:
//   0x00..0x0F  send command <code> (what the session resets before it sends)
//   0x10        wait for one more reply (the second step of clear/set)
//   0x11        the transfer or session ends (FinishTransfer / end of session)
//   0x12        a clock tick: the time reply starts over, the instrument time is shown
//   0x13        the next write to the file fails
//   0x14 h m s  the computer's clock moves to h:m:s (taken modulo a day)
//   0x20..0x7F  an arrival of 1..96 bytes
//   0x80..0xFF  an arrival of 16..2048 bytes (the port's buffer at most)
// Steps 0x15..0x1F do nothing; a step past the input's end is cut.
#include <cmath>
#include <cstdint>
#include <string>

#include "check.h"
#include "protocol.h"

using namespace rad::link;

namespace {

std::size_t CodePoints(const std::string& s) {
  std::size_t n = 0;
  for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

bool FieldBelongsTo(Field f, uint8_t pending) {
  switch (f) {
    case Field::Status0: return pending == cmd::kPresence;
    case Field::Status1: return pending == cmd::kPresence || pending == cmd::kAllData || pending == cmd::kLastSeries;
    case Field::SerHr: case Field::SerMin: case Field::SerSec: return pending == cmd::kTime;
    case Field::DevNum: return pending == cmd::kNumber;
    case Field::Feel: return pending == cmd::kSensitivity;
    case Field::SerYear: case Field::SerMon: case Field::SerDay:
    case Field::CompDay: case Field::CompMon: case Field::CompYear: return pending == cmd::kDate;
    default: return false;
  }
}

class Recorder : public ProtocolEvents {
 public:
  explicit Recorder(const Protocol& p) : p_(p) {}

  void Show(Field field, const std::string& utf8) override {
    FUZZ_CHECK(fuzz::IsUtf8(utf8));
    FUZZ_CHECK(FieldBelongsTo(field, decodingUnder_));
    switch (field) {
      case Field::SerHr: case Field::SerMin: case Field::SerSec:
      case Field::SerYear: case Field::SerMon: case Field::SerDay:
        FUZZ_CHECK(CodePoints(utf8) <= 2);
        break;
      case Field::Status1:
        if (decodingUnder_ == cmd::kAllData) {
          // "N %" with N in 0..100, never falling.
          const auto space = utf8.find(' ');
          FUZZ_CHECK(space != std::string::npos && utf8.substr(space) == " %");
          const auto n = ParseWholeInt(utf8.substr(0, space));
          FUZZ_CHECK(n && *n >= 0 && *n <= 100 && *n >= lastProgress_);
          FUZZ_CHECK(utf8 == ProgressText(ProgressPercent(static_cast<uint16_t>(written_))));
          lastProgress_ = static_cast<int>(*n);
        } else {
          FUZZ_CHECK(utf8.empty());
        }
        break;
      default:
        break;
    }
  }

  bool WriteData(const uint8_t*, std::size_t n) override {
    FUZZ_CHECK(downloadOpen_ && n > 0);
    FUZZ_CHECK(p_.PendingCommand == cmd::kLastSeries || p_.PendingCommand == cmd::kAllData);
    if (failNextWrite_) {
      failNextWrite_ = false;
      return false;
    }
    written_ += n;
    if (p_.PendingCommand == cmd::kAllData) FUZZ_CHECK(written_ <= kWholeMemoryBytes);
    return true;
  }

  void WriteFailed() override { Ended(); }
  void NoData() override {
    FUZZ_CHECK(decodingUnder_ == cmd::kLastSeries && written_ == 0);
    Ended();
  }
  void TransferDone() override {
    if (decodingUnder_ == cmd::kAllData) FUZZ_CHECK(written_ == kWholeMemoryBytes);
    Ended();
  }

  void Started() {
    downloadOpen_ = true;
    written_ = 0;
    lastProgress_ = 0;
  }
  void Stopped() { downloadOpen_ = false; }
  void FailNextWrite() { failNextWrite_ = true; }
  void DecodingUnder(uint8_t pending) { decodingUnder_ = pending; }

 private:
  void Ended() {
    // The transfer is over before its owner hears of it: later bytes are discarded.
    FUZZ_CHECK(downloadOpen_);
    FUZZ_CHECK(decodingUnder_ == cmd::kLastSeries || decodingUnder_ == cmd::kAllData);
    FUZZ_CHECK(p_.PendingCommand == cmd::kNoReply && !p_.AwaitingReply && !p_.TransferActive());
    downloadOpen_ = false;
  }

  const Protocol& p_;
  uint8_t decodingUnder_ = cmd::kNoReply;
  bool downloadOpen_ = false;
  bool failNextWrite_ = false;
  std::size_t written_ = 0;
  int lastProgress_ = 0;
};

// What the session does before it sends a command.
void SendCommand(Protocol& p, Recorder& rec, uint8_t code) {
  switch (code) {
    case cmd::kTime: p.TimeReply.clear(); break;
    case cmd::kNumber: case cmd::kSensitivity: case cmd::kLastActivity: case cmd::kMeanActivity:
      p.ClearReplyText();
      break;
    case cmd::kDate: p.DateReply.clear(); break;
    case cmd::kClear: case cmd::kSetParameter: p.FirstByteSeen = false; break;
    case cmd::kLastSeries: case cmd::kAllData:
      p.StartDownload(code);
      rec.Started();
      break;
    default: break;
  }
  if (code != cmd::kTime) p.AwaitingReply = true;
  p.PendingCommand = code;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  Protocol p;
  Recorder rec(p);
  LocalTime now{2024, 3, 15, 12, 30, 45, 250};
  std::size_t i = 0;
  while (i < size) {
    const uint8_t op = data[i++];
    if (op < 0x10) {
      SendCommand(p, rec, op);
    } else if (op == 0x10) {
      p.AwaitingReply = true;
    } else if (op == 0x11) {
      p.EndTransfer();
      rec.Stopped();
      FUZZ_CHECK(!p.TransferActive() && p.PendingCommand == cmd::kNoReply);
    } else if (op == 0x12) {
      p.TimeReply.clear();
      if (p.ClockOffset != kClockUnknown) {
        const Hms t = InstrumentTimeOfDay(now, p.ClockOffset);
        FUZZ_CHECK(t.h >= 0 && t.h < 24 && t.m >= 0 && t.m < 60 && t.s >= 0 && t.s < 60);
      }
    } else if (op == 0x13) {
      rec.FailNextWrite();
    } else if (op == 0x14) {
      if (size - i < 3) break;
      now.hour = data[i] % 24, now.minute = data[i + 1] % 60, now.second = data[i + 2] % 60;
      i += 3;
    } else if (op >= 0x20) {
      std::size_t n = op < 0x80 ? op - 0x1Fu : (op - 0x7Fu) * 16u;
      if (n > size - i) n = size - i;
      const uint8_t pending = p.PendingCommand;
      rec.DecodingUnder(pending);
      p.Decode(data + i, n, now, rec);
      rec.DecodingUnder(cmd::kNoReply);
      i += n;
      FUZZ_CHECK(std::isfinite(p.ClockOffset));
      FUZZ_CHECK(p.ClockOffset == kClockUnknown || std::fabs(p.ClockOffset) < 1.0);
      // Only a download's end changes the pending command; nothing else clears it.
      if (p.PendingCommand != pending) {
        FUZZ_CHECK(pending == cmd::kLastSeries || pending == cmd::kAllData);
        FUZZ_CHECK(p.PendingCommand == cmd::kNoReply);
      }
      if (pending == cmd::kAllData) FUZZ_CHECK(p.TransferCount() <= kWholeMemoryBytes);
    }
  }
  return 0;
}
