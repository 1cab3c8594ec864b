#pragma once
// The ОРИС-01 command protocol: command bytes, reply gathering and decoding by
// character position into typed readings, and the clock offset. Plain C++: no Qt,
// no texts for people. Readings are UTF-8; reply characters are code page 1251.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/protocol/download.h"

namespace rad::link::protocol {

// Values of pendingCommand().
namespace cmd {
inline constexpr uint8_t kPresence = 0;
inline constexpr uint8_t kTime = 1;
inline constexpr uint8_t kNumber = 3;
inline constexpr uint8_t kSensitivity = 4;
inline constexpr uint8_t kDate = 5;
inline constexpr uint8_t kLastSeries = 7;
inline constexpr uint8_t kAllData = 8;
inline constexpr uint8_t kLastActivity = 9;
inline constexpr uint8_t kMeanActivity = 10;
inline constexpr uint8_t kStop = 11;
inline constexpr uint8_t kStart = 12;
inline constexpr uint8_t kClear = 13;
inline constexpr uint8_t kSetParameter = 14;
inline constexpr uint8_t kNoReply = 15;
}  // namespace cmd

// Bytes of the commands that sendCommand sends (codes 0..13); empty for codes 2, 6 and others.
std::string_view commandBytes(uint8_t code);

// Local date and time of the computer, as the clock gives it.
struct LocalTime {
  int year = 2000, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0, msec = 0;
};

// clockOffset: instrument time of day minus computer time of day, in days.
inline constexpr double kClockUnknown = 666.666;
inline constexpr int64_t kMsPerDay = 86'400'000;
int64_t timeOfDayMs(const LocalTime& t);
// The instrument tells whole seconds, so its second is set against the computer's whole
// second, not against the computer's milliseconds: the instrument is as likely anywhere
// in its second as the computer in its own, and taking the computer's fraction off
// would read every offset half a second low on average (an instrument exactly 37 s
// ahead read as 36 half the time). Whole seconds, ±1 s.
double clockOffsetFor(int h, int m, int s, const LocalTime& now);
struct Hms {
  int h = 0, m = 0, s = 0;
};
// Time of day of (now + offset), wrapping at midnight.
Hms instrumentTimeOfDay(const LocalTime& now, double offsetDays);

// A whole decimal integer (optional sign, digits, nothing else); nullopt otherwise.
std::optional<long> parseWholeInt(std::string_view text);

// Characters [pos, pos+len) of a gathered reply, positions 1-based; absent ones add nothing.
std::string substringAt(std::string_view reply, std::size_t pos, std::size_t len);

// Code page 1251 bytes to UTF-8, for showing reply characters; a zero byte shows nothing.
std::string cp1251ToUtf8(std::string_view bytes);

// The control commands with their parameter.
std::string setTimeCommand(const LocalTime& now);  // "ST hh:mm:ss\r"
std::string setDateCommand(const LocalTime& now);  // "SD yy.mm.dd\r"
// The five digits of a typed instrument number (1..65520), or nullopt when it is not one.
std::optional<std::string> instrumentNumberText(std::string_view typed);
// The three digits of a typed sensitivity (50..500), or nullopt when it is not one.
std::optional<std::string> sensitivityDigits(std::string_view typed);

// Characters of a reply at their positions, as the instrument sent them (UTF-8), and
// their value when they are a whole decimal number without a sign (spaces around it
// allowed): the instrument sends none below zero.
struct Reading {
  std::string text;
  std::optional<long> value;
  bool operator==(const Reading&) const = default;
};
Reading readingOf(std::string_view cp1251);

// The most the instrument's number can be: it keeps it in a 16-bit word.
inline constexpr long kNumberLimit = 65535;

// The field [pos, pos+len) of a gathered reply (positions 1-based) as a reading. It has a
// value only when it is one the instrument can send there: at most `limit`, and not cut
// out of a longer number (a digit or a sign right before it, a digit right after it), so
// that a reply with too many digits is no reading of its first ones.
Reading fieldAt(std::string_view reply, std::size_t pos, std::size_t len, long limit);

// What decoding finds, typed. Each reading comes as its reply is complete enough to
// hold it; the presence answer with every '@'.
class ProtocolEvents {
 public:
  virtual ~ProtocolEvents() = default;
  virtual void presenceAnswered() {}
  virtual void numberRead(const Reading& /*number*/) {}  // five characters
  // Three characters; their value times 10^-7 is the sensitivity in m^3/(s*Bq).
  virtual void sensitivityRead(const Reading& /*digits*/) {}
  virtual void dateRead(const Reading& /*year*/, const Reading& /*month*/, const Reading& /*day*/) {}
  // The time of day's characters; clockOffset() already follows them when they are a time.
  virtual void timeRead(const Reading& /*hour*/, const Reading& /*minute*/, const Reading& /*second*/) {}
  virtual void activityRead(bool /*mean*/, const Reading& /*becquerelsPerM3*/) {}
  virtual void downloadProgress(int /*percent*/) {}  // whole memory only
  // Download data of one arrival, in order; false when it could not be stored.
  virtual bool writeData(const uint8_t* data, std::size_t n) = 0;
  virtual void dataWriteFailed() = 0;   // the transfer must end with an error box
  virtual void noDataToDownload() = 0;  // last series: the instrument holds none
  virtual void transferDone() = 0;      // finishTransfer
  // Last series: the stream ran past kLastSeriesLimit without its end; the bytes up to
  // the limit were written. The transfer is already over.
  virtual void streamTooLong() { transferDone(); }
};

// The most characters a gathered reply keeps: every reply the instrument sends is far
// shorter (positions up to 30 are read), and one that never sends its end byte must
// not grow without limit.
inline constexpr std::size_t kReplyLimit = 64;

// One command at a time: what the arrivals are read as, and bytesArrived's decoding.
class Protocol {
 public:
  // The command about to be sent (a cmd code, kSetParameter for "SN"/"SE"): its
  // reply starts empty and is awaited; the time command awaits nothing.
  void expect(uint8_t code);
  // The second step of clearing or setting: one more reply under the same command.
  void expectMore() { awaitingReply_ = true; }
  // Nothing is awaited any more; later bytes are discarded.
  void expectNothing();
  void restartTimeReply() { timeReply_.clear(); }
  void clockSet() { clockOffset_ = 0; }  // the instrument's clock was set from the computer's
  // finishTransfer's own part: nothing pending any more, later bytes are discarded.
  void endTransfer();

  uint8_t pendingCommand() const { return pendingCommand_; }
  bool awaitingReply() const { return awaitingReply_; }
  bool instrumentAnswered() const { return instrumentAnswered_; }
  double clockOffset() const { return clockOffset_; }
  bool transferActive() const { return receiver_.transferActive(); }
  uint16_t transferCount() const { return receiver_.transferCount(); }
  // The most characters any gathered reply holds now.
  std::size_t gathered() const { return std::max({replyText_.size(), timeReply_.size(), dateReply_.size()}); }

  // One arrival of bytes, decoded by the pending command.
  void decode(const uint8_t* data, std::size_t n, const LocalTime& now, ProtocolEvents& events);

 private:
  void decodeTime(ProtocolEvents& events);
  void decodeDownload(const uint8_t* data, std::size_t n, ProtocolEvents& events);
  static void gather(std::string& into, const uint8_t* data, std::size_t n, bool* sawZero);

  uint8_t pendingCommand_ = cmd::kPresence;
  bool awaitingReply_ = false;
  bool instrumentAnswered_ = false;
  bool firstByteSeen_ = false;
  double clockOffset_ = 0.0;
  std::string replyText_, timeReply_, dateReply_;
  // When the time reply began to arrive: the instrument read its clock just before.
  LocalTime timeReplyAt_;
  bool sensitivityDecoded_ = false;
  DownloadReceiver receiver_;
  std::vector<uint8_t> chunk_;  // the data bytes of one arrival
};

}  // namespace rad::link::protocol
