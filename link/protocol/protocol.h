#pragma once
// The ОРИС-01 command protocol: command bytes, reply gathering and decoding by
// character position, the clock offset, and the texts built from replies.
// Plain C++: no Qt. Texts handed out are UTF-8; reply characters are code page 1251.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "download.h"

namespace rad::link {

// Values of PendingCommand.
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

// Bytes of the commands that SendCommand sends (codes 0..13); empty for codes 2, 6 and others.
std::string_view CommandBytes(uint8_t code);

// Local date and time of the computer, as the clock gives it.
struct LocalTime {
  int year = 2000, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0, msec = 0;
};

// ClockOffset: instrument time of day minus computer time of day, in days.
inline constexpr double kClockUnknown = 666.666;
inline constexpr int64_t kMsPerDay = 86'400'000;
int64_t TimeOfDayMs(const LocalTime& t);
double ClockOffsetFor(int h, int m, int s, const LocalTime& now);
struct Hms { int h = 0, m = 0, s = 0; };
// Time of day of (now + offset), wrapping at midnight.
Hms InstrumentTimeOfDay(const LocalTime& now, double offsetDays);

// Decimal with a leading "0" below 10.
std::string TwoDigits(int v);

// A whole decimal integer (optional sign, digits, nothing else); nullopt otherwise.
std::optional<long> ParseWholeInt(std::string_view text);

// Characters [pos, pos+len) of a gathered reply, positions 1-based; absent ones add nothing.
std::string At(std::string_view reply, std::size_t pos, std::size_t len);

// Code page 1251 bytes to UTF-8, for showing reply characters; a zero byte shows nothing.
std::string Cp1251ToUtf8(std::string_view bytes);

// "d1.d2d3 *10e-5" from three characters.
std::string SensitivityText(std::string_view digits3);
std::string SensitivityLabel(std::string_view sensitivityText);  // "Чувствительность: … м^3/(c*Бк)"

// The control commands with their parameter.
std::string SetTimeCommand(const LocalTime& now);  // "ST hh:mm:ss\r"
std::string SetDateCommand(const LocalTime& now);  // "SD yy.mm.dd\r"
// The five digits of a typed instrument number (1..65520), or nullopt when it is not one.
std::optional<std::string> InstrumentNumberText(std::string_view typed);
// The three digits of a typed sensitivity (50..500), or nullopt when it is not one.
std::optional<std::string> SensitivityDigits(std::string_view typed);

// What decoding shows; the window maps each to its control.
enum class Field {
  Status0, Status1, Status2,
  DevNum, Feel, LastOa, MeanOa,
  SerHr, SerMin, SerSec, SerYear, SerMon, SerDay,
  CompHr, CompMin, CompSec, CompDay, CompMon, CompYear,
  ConnectCaption,
};

// What the decoder asks of its owner while it decodes an arrival.
class ProtocolEvents {
 public:
  virtual ~ProtocolEvents() = default;
  virtual void Show(Field field, const std::string& utf8) = 0;
  // Download data of one arrival, in order; false when it could not be stored.
  virtual bool WriteData(const uint8_t* data, std::size_t n) = 0;
  virtual void WriteFailed() = 0;    // the transfer must end with an error box
  virtual void NoData() = 0;         // last series: the instrument holds none
  virtual void TransferDone() = 0;   // FinishTransfer
  // Last series: the stream ran past kLastSeriesLimit without its end; the bytes up to
  // the limit were written. The transfer is already over.
  virtual void StreamTooLong() { TransferDone(); }
};

// The most characters a gathered reply keeps: every reply the instrument sends is far
// shorter (positions up to 30 are read), and one that never sends its end byte must
// not grow without limit.
inline constexpr std::size_t kReplyLimit = 64;

// The one-command-at-a-time state and commTriggerAvail's decoding.
class Protocol {
 public:
  uint8_t PendingCommand = 0;
  bool AwaitingReply = false;
  bool InstrumentAnswered = false;
  double ClockOffset = 0.0;
  std::string TimeReply;
  std::string ReplyText;
  std::string DateReply;
  bool FirstByteSeen = false;

  void ClearReplyText() { ReplyText.clear(); sensitivityDecoded_ = false; }
  // A download is about to be asked for (code 7 or 8).
  void StartDownload(uint8_t code) { receiver_.Start(code == cmd::kAllData ? DownloadKind::AllData : DownloadKind::LastSeries); }
  // FinishTransfer's own part: nothing pending any more, later bytes are discarded.
  void EndTransfer();
  bool TransferActive() const { return receiver_.TransferActive(); }
  uint16_t TransferCount() const { return receiver_.TransferCount(); }

  // One arrival of bytes, decoded by PendingCommand.
  void Decode(const uint8_t* data, std::size_t n, const LocalTime& now, ProtocolEvents& events);

 private:
  void DecodeTime(const LocalTime& now, ProtocolEvents& events);
  void DecodeDownload(const uint8_t* data, std::size_t n, ProtocolEvents& events);
  static void Gather(std::string& into, const uint8_t* data, std::size_t n, bool* sawZero);

  bool sensitivityDecoded_ = false;
  DownloadReceiver receiver_;
  std::vector<uint8_t> chunk_;  // the data bytes of one arrival
};

// Texts of the link program.
namespace text {
inline constexpr const char* kConnected = "Соединение установлено";
inline constexpr const char* kNotConnected = "Соединение не установлено";
inline constexpr const char* kConnecting = "Соединяюсь...";
inline constexpr const char* kFetching = "Получаю параметры...";
inline constexpr const char* kStartSession = "Начать сеанс связи";
inline constexpr const char* kEndSession = "Завершить сеанс";
inline constexpr const char* kNumberPrefix = "Номер прибора: ";
inline constexpr const char* kNoData = "Нет данных";
inline constexpr const char* kTransferring = "Идет передача данных...";
}  // namespace text

}  // namespace rad::link
