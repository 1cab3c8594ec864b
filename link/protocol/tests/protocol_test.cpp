#include <gtest/gtest.h>

#include <cmath>

#include "protocol.h"
#include "recorder.h"

namespace rad::link {
namespace {

using testing::Clock;
using testing::Feed;
using testing::Recorder;
using namespace std::string_literals;

TEST(LinkCommandBytes, EveryCodeSendsItsText) {
  const std::pair<uint8_t, std::string> table[] = {
      {0, "@\r"}, {1, "T\r"}, {3, "N\r"}, {4, "E\r"}, {5, "D\r"}, {7, "P ss\r"}, {8, "A ss\r"},
      {9, "L\r"}, {10, "Q\r"}, {11, "R\r"}, {12, "B\r"}, {13, "Z\r"}, {2, ""}, {6, ""}, {14, ""}};
  for (const auto& [code, bytes] : table) EXPECT_EQ(CommandBytes(code), bytes) << int(code);
}

TEST(LinkPresence, AtSignAnywhereInTheArrivalCounts) {
  const std::pair<std::string, int> table[] = {
      {"@", 1}, {"xx@yy", 1}, {"\0@\r\n"s, 1}, {"@@", 2}, {"a@b@c", 2}, {"no answer", 0}, {""s, 0}};
  for (const auto& [arrival, hits] : table) {
    Protocol p;
    p.AwaitingReply = true;
    Recorder ev;
    Feed(p, arrival, Clock(10, 0, 0), ev);
    EXPECT_EQ(ev.Count(Field::Status0), hits) << arrival;
    EXPECT_EQ(p.InstrumentAnswered, hits > 0) << arrival;
    EXPECT_EQ(p.AwaitingReply, hits == 0) << arrival;
    if (hits) {
      EXPECT_EQ(ev.Last(Field::Status0), "Соединение установлено");
      EXPECT_EQ(ev.Last(Field::Status1), "");
      EXPECT_EQ(p.ClockOffset, kClockUnknown);
    }
  }
}

TEST(LinkTimeReply, SplitReplyIsDecodedWhenTheEighteenthCharacterArrives) {
  Protocol p;
  p.PendingCommand = cmd::kTime;
  Recorder ev;
  const LocalTime now = Clock(12, 0, 0);
  Feed(p, "\r\nClock now 12:34:5", now, ev);  // CR and LF are not gathered: 17 characters
  EXPECT_EQ(p.TimeReply.size(), 17u);
  EXPECT_EQ(ev.Count(Field::SerSec), 0);
  EXPECT_EQ(p.ClockOffset, 0.0);
  Feed(p, "6\r\n", now, ev);
  EXPECT_EQ(ev.Last(Field::SerHr), "12");
  EXPECT_EQ(ev.Last(Field::SerMin), "34");
  EXPECT_EQ(ev.Last(Field::SerSec), "56");
  EXPECT_NEAR(p.ClockOffset * 86400.0, 34 * 60 + 56, 1e-6);
  const Hms shown = InstrumentTimeOfDay(now, p.ClockOffset);
  EXPECT_EQ(shown.h * 10000 + shown.m * 100 + shown.s, 123456);
}

TEST(LinkTimeReply, BeforeMidnightDecodedAfterMidnightGivesOffsetJustUnderADay) {
  Protocol p;
  p.PendingCommand = cmd::kTime;
  Recorder ev;
  Feed(p, "Clock now 23:59:59", Clock(0, 0, 1), ev);
  EXPECT_NEAR(p.ClockOffset * 86400.0, 23 * 3600 + 59 * 60 + 58, 1e-6);
  const Hms a = InstrumentTimeOfDay(Clock(0, 0, 1), p.ClockOffset);
  EXPECT_EQ(a.h * 10000 + a.m * 100 + a.s, 235959);
  const Hms b = InstrumentTimeOfDay(Clock(0, 0, 2), p.ClockOffset);
  EXPECT_EQ(b.h * 10000 + b.m * 100 + b.s, 0);
}

TEST(LinkClockOffset, WrapsBothWaysAtMidnight) {
  struct Case { LocalTime now; double offsetSec; int shown; };
  const Case table[] = {
      {Clock(23, 45, 0), 30 * 60, 1500},        // forward past midnight
      {Clock(0, 10, 0), -30 * 60, 234000},      // backward past midnight
      {Clock(12, 0, 0), 0, 120000},
      {Clock(23, 59, 59), 1, 0},
  };
  for (const auto& c : table) {
    const Hms t = InstrumentTimeOfDay(c.now, c.offsetSec / 86400.0);
    EXPECT_EQ(t.h * 10000 + t.m * 100 + t.s, c.shown);
  }
  // Milliseconds of the computer clock do not tip a whole second over.
  LocalTime t = Clock(10, 0, 0);
  t.msec = 999;
  const double off = ClockOffsetFor(10, 30, 0, t);
  const Hms s = InstrumentTimeOfDay(t, off);
  EXPECT_EQ(s.h * 10000 + s.m * 100 + s.s, 103000);
}

TEST(LinkTimeReply, FieldsThatAreNotATimeLeaveTheOffset) {
  for (const std::string reply : {"Clock now 24:00:00", "Clock now 12:60:00", "Clock now 1a:00:00",
                                  "Clock now 12:00:-1"}) {
    Protocol p;
    p.PendingCommand = cmd::kTime;
    p.ClockOffset = kClockUnknown;
    Recorder ev;
    Feed(p, reply, Clock(1, 0, 0), ev);
    EXPECT_EQ(p.ClockOffset, kClockUnknown) << reply;
    EXPECT_EQ(ev.Last(Field::SerHr), reply.substr(10, 2));
  }
}

TEST(LinkNumberReply, ShownOnceTheZeroByteHasArrived) {
  Protocol p;
  p.PendingCommand = cmd::kNumber;
  p.AwaitingReply = true;
  Recorder ev;
  Feed(p, "Serial N: 012", Clock(1, 0, 0), ev);
  EXPECT_TRUE(p.AwaitingReply);
  EXPECT_EQ(ev.Count(Field::DevNum), 0);
  Feed(p, "34\r\n\0"s, Clock(1, 0, 0), ev);
  EXPECT_FALSE(p.AwaitingReply);
  EXPECT_EQ(ev.Last(Field::DevNum), "Номер прибора: 01234");
}

TEST(LinkSensitivityReply, DecodedOnlyWhenLongerThanThirtyCharacters) {
  const std::string prefix(27, '.');
  struct Case { std::string reply; bool decoded; };
  const Case table[] = {
      {prefix + "12\0"s, false},        // 30 characters with the zero byte
      {prefix + "125\0"s, true},        // 31
      {prefix + "050\r\n\0"s, true},    // CR LF are not counted
  };
  for (const auto& c : table) {
    Protocol p;
    p.PendingCommand = cmd::kSensitivity;
    p.AwaitingReply = true;
    Recorder ev;
    Feed(p, c.reply, Clock(1, 0, 0), ev);
    EXPECT_FALSE(p.AwaitingReply);
    EXPECT_EQ(ev.Count(Field::Feel), c.decoded ? 1 : 0) << c.reply.size();
  }
  Protocol p;
  p.PendingCommand = cmd::kSensitivity;
  Recorder ev;
  Feed(p, prefix + "125\0"s, Clock(1, 0, 0), ev);
  EXPECT_EQ(p.ReplyText, "1.25 *10e-5");
  EXPECT_EQ(ev.Last(Field::Feel), "Чувствительность: 1.25 *10e-5 м^3/(c*Бк)");
  Feed(p, std::string(40, 'x'), Clock(1, 0, 0), ev);  // later arrivals only gather
  EXPECT_EQ(ev.Count(Field::Feel), 1);
}

TEST(LinkDateReply, DecodedWhenLongerThanSixteenCharacters) {
  struct Case { std::string reply; bool decoded; };
  const Case table[] = {{"Date now 07.03.0\0"s, true},   // 17 with the zero byte
                        {"Date now 07.03.\0"s, false},   // 16
                        {"Date now 24.12.31\0"s, true}};
  for (const auto& c : table) {
    Protocol p;
    p.PendingCommand = cmd::kDate;
    p.AwaitingReply = true;
    Recorder ev;
    Feed(p, c.reply, Clock(1, 0, 0, 2009, 2, 8), ev);
    EXPECT_FALSE(p.AwaitingReply);
    EXPECT_EQ(ev.Last(Field::CompDay), "08");
    EXPECT_EQ(ev.Last(Field::CompMon), "02");
    EXPECT_EQ(ev.Last(Field::CompYear), "09");
    EXPECT_EQ(ev.Count(Field::SerYear), c.decoded ? 1 : 0) << c.reply;
    if (c.decoded) {
      EXPECT_EQ(ev.Last(Field::SerYear), c.reply.substr(9, 2));
      EXPECT_EQ(ev.Last(Field::SerMon), c.reply.substr(12, 2));
      EXPECT_EQ(ev.Last(Field::SerDay), Cp1251ToUtf8(c.reply.substr(15, 2)));
    }
  }
}

TEST(LinkTwoStepExchange, FirstByteAfterClearNeverEndsTheWait) {
  struct Case { std::vector<std::string> arrivals; bool firstSeen; bool stillWaiting; };
  const Case table[] = {
      {{"\0"s}, false, true},          // the first byte, even zero
      {{"\0"s, "\0"s}, false, false},  // the second zero ends it
      {{"\0\0"s}, false, false},
      {{"x\0"s}, false, false},
      {{"\0"s}, true, false},          // already seen: the first zero ends it
  };
  for (const uint8_t code : {cmd::kClear, cmd::kSetParameter}) {
    for (const auto& c : table) {
      Protocol p;
      p.PendingCommand = code;
      p.AwaitingReply = true;
      p.FirstByteSeen = c.firstSeen;
      Recorder ev;
      for (const auto& a : c.arrivals) Feed(p, a, Clock(1, 0, 0), ev);
      EXPECT_EQ(p.AwaitingReply, c.stillWaiting);
      EXPECT_TRUE(p.FirstByteSeen);
    }
  }
}

TEST(LinkStopStart, AnyZeroByteEndsTheWait) {
  for (const uint8_t code : {cmd::kStop, cmd::kStart}) {
    Protocol p;
    p.PendingCommand = code;
    p.AwaitingReply = true;
    Recorder ev;
    Feed(p, "OK", Clock(1, 0, 0), ev);
    EXPECT_TRUE(p.AwaitingReply);
    Feed(p, "\0"s, Clock(1, 0, 0), ev);
    EXPECT_FALSE(p.AwaitingReply);
    EXPECT_TRUE(ev.shown.empty());
  }
}

TEST(LinkNoReplyExpected, BytesAfterSetTimeAreDiscardedAndDoNotDisturbTheNextReply) {
  Protocol p;
  p.PendingCommand = cmd::kNoReply;
  Recorder ev;
  Feed(p, "OK\0@ 12:00:00 \0"s, Clock(1, 0, 0), ev);
  EXPECT_TRUE(ev.shown.empty());
  EXPECT_TRUE(p.ReplyText.empty());
  EXPECT_TRUE(p.TimeReply.empty());
  EXPECT_FALSE(p.InstrumentAnswered);
  p.ClearReplyText();
  p.PendingCommand = cmd::kNumber;
  p.AwaitingReply = true;
  Feed(p, "Serial N: 00042\0"s, Clock(1, 0, 0), ev);
  EXPECT_EQ(ev.Last(Field::DevNum), "Номер прибора: 00042");
}

TEST(LinkActivityReply, GatheredUntilTheZeroByte) {
  Protocol p;
  p.PendingCommand = cmd::kLastActivity;
  p.AwaitingReply = true;
  Recorder ev;
  Feed(p, "Last activity:   ", Clock(1, 0, 0), ev);
  Feed(p, "  123\r\n\0"s, Clock(1, 0, 0), ev);
  EXPECT_FALSE(p.AwaitingReply);
  EXPECT_EQ(At(p.ReplyText, 18, 5), "  123");
}

TEST(LinkTexts, ControlCommandsAndSensitivity) {
  EXPECT_EQ(SetTimeCommand(Clock(23, 59, 59)), "ST 23:59:59\r");
  EXPECT_EQ(SetTimeCommand(Clock(9, 5, 30)), "ST 09:05:30\r");
  EXPECT_EQ(SetDateCommand(Clock(0, 0, 0, 2007, 3, 5)), "SD 07.03.05\r");
  EXPECT_EQ(SensitivityText("125"), "1.25 *10e-5");
  EXPECT_EQ(SensitivityText("050"), "0.50 *10e-5");
  EXPECT_EQ(SensitivityText("499"), "4.99 *10e-5");
}

TEST(LinkTexts, InstrumentNumberAndSensitivityInput) {
  const std::pair<std::string, std::optional<std::string>> numbers[] = {
      {"7", "00007"}, {"400", "00400"}, {"65520", "65520"}, {"1", "00001"}, {"00007", "00007"},
      {"65521", std::nullopt}, {"0", std::nullopt}, {"-5", std::nullopt}, {"70000", std::nullopt},
      {"12a", std::nullopt}, {"", std::nullopt}, {" 7", std::nullopt}, {"99999999999", std::nullopt}};
  for (const auto& [typed, sent] : numbers) EXPECT_EQ(InstrumentNumberText(typed), sent) << typed;
  const std::pair<std::string, std::optional<std::string>> sens[] = {
      {"50", "050"}, {"499", "499"}, {"500", "500"}, {"49", std::nullopt}, {"501", std::nullopt},
      {"", std::nullopt}, {"1e2", std::nullopt}};
  for (const auto& [typed, sent] : sens) EXPECT_EQ(SensitivityDigits(typed), sent) << typed;
}

TEST(LinkTexts, ReplyCharactersAreCodePage1251) {
  EXPECT_EQ(Cp1251ToUtf8("\xCE\xD0\xC8\xD1-01"), "ОРИС-01");
  EXPECT_EQ(Cp1251ToUtf8("\xE0\xFF\xA8\xB8\xB9"), "аяЁё№");
  EXPECT_EQ(Cp1251ToUtf8("12\0"s), "12");
  EXPECT_EQ(At("abc", 3, 5), "c");
  EXPECT_EQ(At("abc", 4, 2), "");
}

}  // namespace
}  // namespace rad::link
