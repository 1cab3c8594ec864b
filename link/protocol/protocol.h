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

// Values of pendingCommand.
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
double clockOffsetFor(int h, int m, int s, const LocalTime& now);
struct Hms { int h = 0, m = 0, s = 0; };
// Time of day of (now + offset), wrapping at midnight.
Hms instrumentTimeOfDay(const LocalTime& now, double offsetDays);

// Decimal with a leading "0" below 10.
std::string twoDigits(int v);

// A whole decimal integer (optional sign, digits, nothing else); nullopt otherwise.
std::optional<long> parseWholeInt(std::string_view text);

// Characters [pos, pos+len) of a gathered reply, positions 1-based; absent ones add nothing.
std::string substringAt(std::string_view reply, std::size_t pos, std::size_t len);

// Code page 1251 bytes to UTF-8, for showing reply characters; a zero byte shows nothing.
std::string cp1251ToUtf8(std::string_view bytes);

// "d1.d2d3 *10e-5" from three characters.
std::string sensitivityText(std::string_view digits3);
std::string sensitivityLabel(std::string_view sensitivityText);  // "Чувствительность: … м^3/(c*Бк)"

// The control commands with their parameter.
std::string setTimeCommand(const LocalTime& now);  // "ST hh:mm:ss\r"
std::string setDateCommand(const LocalTime& now);  // "SD yy.mm.dd\r"
// The five digits of a typed instrument number (1..65520), or nullopt when it is not one.
std::optional<std::string> instrumentNumberText(std::string_view typed);
// The three digits of a typed sensitivity (50..500), or nullopt when it is not one.
std::optional<std::string> sensitivityDigits(std::string_view typed);

// What decoding shows; the window maps each to its control.
enum class Field {
  Status0, Status1, Status2,
  InstrumentNumber, Sensitivity, LastActivity, MeanActivity,
  InstrumentHour, InstrumentMinute, InstrumentSecond, InstrumentYear, InstrumentMonth, InstrumentDay,
  ComputerHour, ComputerMinute, ComputerSecond, ComputerDay, ComputerMonth, ComputerYear,
  ConnectCaption,
};

// What the decoder asks of its owner while it decodes an arrival.
class ProtocolEvents {
 public:
  virtual ~ProtocolEvents() = default;
  virtual void showField(Field field, const std::string& utf8) = 0;
  // Download data of one arrival, in order; false when it could not be stored.
  virtual bool writeData(const uint8_t* data, std::size_t n) = 0;
  virtual void dataWriteFailed() = 0;    // the transfer must end with an error box
  virtual void noDataToDownload() = 0;         // last series: the instrument holds none
  virtual void transferDone() = 0;   // finishTransfer
  // Last series: the stream ran past kLastSeriesLimit without its end; the bytes up to
  // the limit were written. The transfer is already over.
  virtual void streamTooLong() { transferDone(); }
};

// The most characters a gathered reply keeps: every reply the instrument sends is far
// shorter (positions up to 30 are read), and one that never sends its end byte must
// not grow without limit.
inline constexpr std::size_t kReplyLimit = 64;

// The one-command-at-a-time state and bytesArrived's decoding.
class Protocol {
 public:
  uint8_t pendingCommand = 0;
  bool awaitingReply = false;
  bool instrumentAnswered = false;
  double clockOffset = 0.0;
  std::string timeReply;
  std::string replyText;
  std::string dateReply;
  bool firstByteSeen = false;

  void clearReplyText() { replyText.clear(); sensitivityDecoded_ = false; }
  // A download is about to be asked for (code 7 or 8).
  void startDownload(uint8_t code) { receiver_.start(code == cmd::kAllData ? DownloadKind::AllData : DownloadKind::LastSeries); }
  // finishTransfer's own part: nothing pending any more, later bytes are discarded.
  void endTransfer();
  bool transferActive() const { return receiver_.transferActive(); }
  uint16_t transferCount() const { return receiver_.transferCount(); }

  // One arrival of bytes, decoded by pendingCommand.
  void decode(const uint8_t* data, std::size_t n, const LocalTime& now, ProtocolEvents& events);

 private:
  void decodeTime(const LocalTime& now, ProtocolEvents& events);
  void decodeDownload(const uint8_t* data, std::size_t n, ProtocolEvents& events);
  static void gather(std::string& into, const uint8_t* data, std::size_t n, bool* sawZero);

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
