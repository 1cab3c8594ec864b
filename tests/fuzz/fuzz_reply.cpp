// Reply decoding of the link: any arrivals under any pending command, with the
// command set-up of the session between them. Input is a list of steps, one byte each
// plus the bytes of an arrival:
//   0x00..0x0F  send command <code> (Protocol::expect, as the session does)
//   0x10        wait for one more reply (the second step of clear/set)
//   0x11        the transfer or session ends (finishTransfer / end of session)
//   0x12        a clock tick: the time reply starts over, the instrument time is computed
//   0x13        the next write to the file fails
//   0x14 h m s  the computer's clock moves to h:m:s (taken modulo a day)
//   0x20..0x7F  an arrival of 1..96 bytes
//   0x80..0xFF  an arrival of 16..2048 bytes (the port's buffer at most)
// Steps 0x15..0x1F do nothing; a step past the input's end is cut.
#include <cmath>
#include <cstdint>
#include <string>

#include "link/protocol/protocol.h"
#include "tests/fuzz/check.h"

using namespace rad::link::protocol;

namespace {

std::size_t codePoints(const std::string& s) {
  std::size_t n = 0;
  for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// A reading's characters: UTF-8, at most `most` of them, and a value only where they
// are a number that fits them, never below zero.
void checkReading(const Reading& r, std::size_t most) {
  FUZZ_CHECK(rad::fuzz::isUtf8(r.text));
  FUZZ_CHECK(codePoints(r.text) <= most);
  if (!r.value) return;
  FUZZ_CHECK(r.text.find_first_of("0123456789") != std::string::npos);
  long widest = 1;
  for (std::size_t i = 0; i < most; ++i) widest *= 10;
  FUZZ_CHECK(*r.value >= 0 && *r.value < widest);
}

class Recorder : public ProtocolEvents {
 public:
  explicit Recorder(const Protocol& p) : p_(p) {}

  // Each reading comes only while its command's reply is decoded.
  void presenceAnswered() override { FUZZ_CHECK(decodingUnder_ == cmd::kPresence); }
  void numberRead(const Reading& r) override {
    FUZZ_CHECK(decodingUnder_ == cmd::kNumber);
    checkReading(r, 5);
    if (r.value) FUZZ_CHECK(*r.value <= kNumberLimit);
  }
  void sensitivityRead(const Reading& r) override {
    FUZZ_CHECK(decodingUnder_ == cmd::kSensitivity);
    checkReading(r, 3);
  }
  void dateRead(const Reading& y, const Reading& m, const Reading& d) override {
    FUZZ_CHECK(decodingUnder_ == cmd::kDate);
    for (const Reading* r : {&y, &m, &d}) checkReading(*r, 2);
  }
  void timeRead(const Reading& h, const Reading& m, const Reading& s) override {
    FUZZ_CHECK(decodingUnder_ == cmd::kTime);
    for (const Reading* r : {&h, &m, &s}) checkReading(*r, 2);
  }
  void activityRead(bool mean, const Reading& r) override {
    FUZZ_CHECK(decodingUnder_ == (mean ? cmd::kMeanActivity : cmd::kLastActivity));
    checkReading(r, 5);
  }
  void downloadProgress(int percent) override {
    // 0..100, never falling, and as many percent as the bytes written make.
    FUZZ_CHECK(decodingUnder_ == cmd::kAllData);
    FUZZ_CHECK(percent >= 0 && percent <= 100 && percent >= lastProgress_);
    FUZZ_CHECK(percent == progressPercent(static_cast<uint16_t>(written_)));
    lastProgress_ = percent;
  }

  bool writeData(const uint8_t*, std::size_t n) override {
    FUZZ_CHECK(downloadOpen_ && n > 0);
    FUZZ_CHECK(p_.pendingCommand() == cmd::kLastSeries || p_.pendingCommand() == cmd::kAllData);
    if (failNextWrite_) {
      failNextWrite_ = false;
      return false;
    }
    written_ += n;
    FUZZ_CHECK(written_ <= (p_.pendingCommand() == cmd::kAllData ? std::size_t{kWholeMemoryBytes} : kLastSeriesLimit));
    return true;
  }

  void dataWriteFailed() override { ended(); }
  void noDataToDownload() override {
    FUZZ_CHECK(decodingUnder_ == cmd::kLastSeries && written_ == 0);
    ended();
  }
  void transferDone() override {
    if (decodingUnder_ == cmd::kAllData) FUZZ_CHECK(written_ == kWholeMemoryBytes);
    ended();
  }

  void started() {
    downloadOpen_ = true;
    written_ = 0;
    lastProgress_ = 0;
  }
  void stopped() { downloadOpen_ = false; }
  void failNextWrite() { failNextWrite_ = true; }
  void decodingUnder(uint8_t pending) { decodingUnder_ = pending; }

 private:
  void ended() {
    // The transfer is over before its owner hears of it: later bytes are discarded.
    FUZZ_CHECK(downloadOpen_);
    FUZZ_CHECK(decodingUnder_ == cmd::kLastSeries || decodingUnder_ == cmd::kAllData);
    FUZZ_CHECK(p_.pendingCommand() == cmd::kNoReply && !p_.awaitingReply() && !p_.transferActive());
    downloadOpen_ = false;
  }

  const Protocol& p_;
  uint8_t decodingUnder_ = cmd::kNoReply;
  bool downloadOpen_ = false;
  bool failNextWrite_ = false;
  std::size_t written_ = 0;
  int lastProgress_ = 0;
};

// What the session does as it sends a command.
void sendCommand(Protocol& p, Recorder& rec, uint8_t code) {
  p.expect(code);
  if (code == cmd::kLastSeries || code == cmd::kAllData) rec.started();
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
      sendCommand(p, rec, op);
    } else if (op == 0x10) {
      p.expectMore();
    } else if (op == 0x11) {
      p.endTransfer();
      rec.stopped();
      FUZZ_CHECK(!p.transferActive() && p.pendingCommand() == cmd::kNoReply);
    } else if (op == 0x12) {
      p.restartTimeReply();
      if (p.clockOffset() != kClockUnknown) {
        const Hms t = instrumentTimeOfDay(now, p.clockOffset());
        FUZZ_CHECK(t.h >= 0 && t.h < 24 && t.m >= 0 && t.m < 60 && t.s >= 0 && t.s < 60);
      }
    } else if (op == 0x13) {
      rec.failNextWrite();
    } else if (op == 0x14) {
      if (size - i < 3) break;
      now.hour = data[i] % 24, now.minute = data[i + 1] % 60, now.second = data[i + 2] % 60;
      i += 3;
    } else if (op >= 0x20) {
      std::size_t n = op < 0x80 ? op - 0x1Fu : (op - 0x7Fu) * 16u;
      if (n > size - i) n = size - i;
      const uint8_t pending = p.pendingCommand();
      rec.decodingUnder(pending);
      p.decode(data + i, n, now, rec);
      rec.decodingUnder(cmd::kNoReply);
      i += n;
      FUZZ_CHECK(std::isfinite(p.clockOffset()));
      FUZZ_CHECK(p.clockOffset() == kClockUnknown || std::fabs(p.clockOffset()) < 1.0);
      // Only a download's end changes the pending command; nothing else clears it.
      if (p.pendingCommand() != pending) {
        FUZZ_CHECK(pending == cmd::kLastSeries || pending == cmd::kAllData);
        FUZZ_CHECK(p.pendingCommand() == cmd::kNoReply);
      }
      if (pending == cmd::kAllData) FUZZ_CHECK(p.transferCount() <= kWholeMemoryBytes);
      // A reply that never ends is held to its limit.
      FUZZ_CHECK(p.gathered() <= kReplyLimit);
    }
  }
  return 0;
}
