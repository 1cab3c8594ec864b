/*
 * Plays instrument replies into a Protocol and checks what comes out, with the computer's time
 * passed in through clockReading so that no result depends on the real clock. A reply test names
 * the awaited command with expect, hands over the bytes with feed, then looks in two places: the
 * Recorder has the readings that were reported, the Protocol has the wait and the clock offset. A
 * Protocol carries its state from one arrival to the next, so table tests build a fresh one for
 * each row. The remaining tests call the free functions for command texts, typed input, clock
 * arithmetic and character conversion directly. Literals with a zero byte inside need the `s`
 * suffix, as a plain literal would end at that byte.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "files/printable_name.h"
#include "link/protocol/protocol.h"
#include "link/protocol/tests/recorder.h"

namespace rad::link::test {
using namespace protocol;
namespace {

using namespace std::string_literals;

// Codes 2, 6 and 14 must give an empty string and not a neighbour's command. The letters "ss"
// after P and A are part of the expected text as it stands.
TEST(LinkCommandBytes, EveryCodeSendsItsText) {
  const std::pair<uint8_t, std::string> table[] = {{0, "@\r"},    {1, "T\r"},    {3, "N\r"}, {4, "E\r"},  {5, "D\r"},
                                                   {7, "P ss\r"}, {8, "A ss\r"}, {9, "L\r"}, {10, "Q\r"}, {11, "R\r"},
                                                   {12, "B\r"},   {13, "Z\r"},   {2, ""},    {6, ""},     {14, ""}};
  // The cast makes a failure print the code as a number; a uint8_t would be streamed as a
  // character, unreadable for 0 to 14.
  for (const auto& [code, bytes] : table) EXPECT_EQ(commandBytes(code), bytes) << int(code);
}

// One reading is expected for each at sign, not for each arrival: "a@b@c" gives 2. Other
// characters around it, even a zero byte in front, do not hide it.
TEST(LinkPresence, AtSignAnywhereInTheArrivalCounts) {
  const std::pair<std::string, int> table[] = {{"@", 1},     {"xx@yy", 1},     {"\0@\r\n"s, 1}, {"@@", 2},
                                               {"a@b@c", 2}, {"no answer", 0}, {""s, 0}};
  for (const auto& [arrival, hits] : table) {
    Protocol p;
    p.expect(cmd::kPresence);
    Recorder ev;
    feed(p, arrival, clockReading(10, 0, 0), ev);
    EXPECT_EQ(ev.count(Read::Presence), hits) << arrival;
    EXPECT_EQ(p.instrumentAnswered(), hits > 0) << arrival;
    // The first at sign ends the wait; an arrival without one, even an empty arrival, leaves the
    // Protocol waiting.
    EXPECT_EQ(p.awaitingReply(), hits == 0) << arrival;
    if (hits) {
      // A new Protocol starts with offset 0.0, so this shows that the presence answer itself set
      // the offset to unknown.
      EXPECT_EQ(p.clockOffset(), kClockUnknown);
    }
  }
}

// Raw replies, as the instrument may send them, to the readings they give.
TEST(LinkReplies, RawBytesGiveTypedReadings) {
  // `want` lists every field of the reply in order: three for a date or a time, one for the
  // others.
  struct Case {
    uint8_t code;
    std::string reply;
    Read kind;
    std::vector<Reading> want;
  };
  // Builds an expected reading; a nullopt value means that the characters are reported but are not
  // a number, as with "0x1F4".
  auto r = [](std::string text, std::optional<long> value) { return Reading{std::move(text), value}; };
  // Fields sit at fixed positions and keep their padding: after the 17 characters of "Last
  // activity:   " come five, so 123 arrives as "  123" with the value 123. Byte C0 is a Cyrillic
  // letter in code page 1251, so that sensitivity reads as text without a value; its literal is
  // cut in two because the hex escape would otherwise take in the 5 that follows. Time replies
  // carry no zero byte, as they are complete by length.
  const Case table[] = {
      {cmd::kNumber, "Serial N: 01234\r\n\0"s, Read::Number, {r("01234", 1234)}},
      {cmd::kNumber, "Serial N: 65520\0"s, Read::Number, {r("65520", 65520)}},
      {cmd::kNumber, "Serial N: 0x1F4\0"s, Read::Number, {r("0x1F4", std::nullopt)}},
      {cmd::kNumber, "Serial N: 12\0"s, Read::Number, {r("12", 12)}},  // short: what there is
      {cmd::kSensitivity, std::string(27, '.') + "125\0"s, Read::Sensitivity, {r("125", 125)}},
      {cmd::kSensitivity, std::string(27, '.') + "050\0"s, Read::Sensitivity, {r("050", 50)}},
      {cmd::kSensitivity,
       std::string(27, '.') + "1\xC0"
                              "5\0"s,
       Read::Sensitivity,
       {r("1А5", std::nullopt)}},
      {cmd::kDate, "Date now 24.12.31\0"s, Read::Date, {r("24", 24), r("12", 12), r("31", 31)}},
      {cmd::kDate, "Date now 07.03.0\0"s, Read::Date, {r("07", 7), r("03", 3), r("0", 0)}},
      {cmd::kTime, "Clock now 23:59:58"s, Read::Time, {r("23", 23), r("59", 59), r("58", 58)}},
      {cmd::kTime, "Clock now 1a:00:00"s, Read::Time, {r("1a", std::nullopt), r("00", 0), r("00", 0)}},
      {cmd::kLastActivity, "Last activity:     123\r\n\0"s, Read::LastActivity, {r("  123", 123)}},
      {cmd::kLastActivity, "Last activity:   99999\0"s, Read::LastActivity, {r("99999", 99999)}},
      {cmd::kLastActivity, "Last activity:   -----\0"s, Read::LastActivity, {r("-----", std::nullopt)}},
      {cmd::kMeanActivity, "Mean activity (24 h):      98\0"s, Read::MeanActivity, {r("   98", 98)}},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.reply);
    Protocol p;
    p.expect(c.code);
    Recorder ev;
    // Split anywhere, the readings are the same.
    feed(p, c.reply.substr(0, c.reply.size() / 2), clockReading(12, 0, 0), ev);
    // The second half must join what was gathered from the first: the 18 characters of a time
    // reply are cut right after "Clock now", so neither arrival could be decoded by itself.
    feed(p, c.reply.substr(c.reply.size() / 2), clockReading(12, 0, 0), ev);
    // Compares the whole list, so a missing or extra field fails as well as a wrong text or value.
    EXPECT_EQ(ev.last(c.kind), c.want);
    EXPECT_FALSE(p.awaitingReply());
  }
}

// A field holds a value only when the instrument could have sent it there: its digits
// within the field's width (the number within its 16-bit word), no sign, and no digit
// of the same number outside the field. Anything else keeps its characters and no value,
// as any reply that is no number.
TEST(LinkReplies, AValueTheInstrumentCannotSendIsNoReading) {
  // Only the first field's value is compared here, so the date rows speak of the year and the time
  // rows of the hour.
  struct Case {
    uint8_t code;
    std::string reply;
    Read kind;
    std::optional<long> value;  // of the first reading
  };
  // Filler up to the sensitivity field, which starts after 27 characters. Rows with e.substr(1)
  // have one dot fewer, which puts the first character of their number just before the field.
  const std::string e(27, '.');
  // Many rows would give a plausible number if the field were read alone. "Serial N:100001" has
  // 00001 in its five places, yet the 1 before them belongs to the same number, so there is no
  // value. "Last activity:   100000" has 10000 in its field and one more digit behind it. 65535 is
  // the largest serial number with a value; 65536 fits the width but not the word.
  const Case table[] = {
      {cmd::kNumber, "Serial N: 00001\0"s, Read::Number, 1},
      {cmd::kNumber, "Serial N: 00000\0"s, Read::Number, 0},
      {cmd::kNumber, "Serial N: 65535\0"s, Read::Number, 65535},
      {cmd::kNumber, "Serial N: 65536\0"s, Read::Number, std::nullopt},
      {cmd::kNumber, "Serial N: 99999\r\n\0"s, Read::Number, std::nullopt},
      {cmd::kNumber, "Number:   99999999999999999999\0"s, Read::Number, std::nullopt},
      {cmd::kNumber, "Serial N:100001\0"s, Read::Number, std::nullopt},
      {cmd::kNumber, "Serial N:-00005\0"s, Read::Number, std::nullopt},
      {cmd::kNumber, "Serial N:    -5\0"s, Read::Number, std::nullopt},
      {cmd::kNumber, "Serial N:    +5\0"s, Read::Number, std::nullopt},
      {cmd::kNumber, "Serial N: 123 4\0"s, Read::Number, std::nullopt},
      {cmd::kSensitivity, e + "000\0"s, Read::Sensitivity, 0},
      {cmd::kSensitivity, e + "999\0"s, Read::Sensitivity, 999},
      {cmd::kSensitivity, e + "1250\0"s, Read::Sensitivity, std::nullopt},
      {cmd::kSensitivity, e.substr(1) + "9999999999\0"s, Read::Sensitivity, std::nullopt},
      {cmd::kSensitivity, e.substr(1) + "-125\0"s, Read::Sensitivity, std::nullopt},
      {cmd::kSensitivity, e + " -5\0"s, Read::Sensitivity, std::nullopt},
      {cmd::kSensitivity, e + "+25\0"s, Read::Sensitivity, std::nullopt},
      {cmd::kLastActivity, "Last activity:       0\0"s, Read::LastActivity, 0},
      {cmd::kLastActivity, "Last activity:   99999\0"s, Read::LastActivity, 99999},
      {cmd::kLastActivity, "Last activity:   100000\0"s, Read::LastActivity, std::nullopt},
      {cmd::kLastActivity, "Last activity:   " + std::string(23, '9') + "\0"s, Read::LastActivity, std::nullopt},
      {cmd::kLastActivity, "Last activity:      -5\0"s, Read::LastActivity, std::nullopt},
      {cmd::kLastActivity, "Last activity:     +12\0"s, Read::LastActivity, std::nullopt},
      {cmd::kMeanActivity, "Mean activity of series:99999\0"s, Read::MeanActivity, 99999},
      {cmd::kMeanActivity, "Mean activity of series:999999\0"s, Read::MeanActivity, std::nullopt},
      {cmd::kMeanActivity, "Mean activity of series:-99999\0"s, Read::MeanActivity, std::nullopt},
      {cmd::kDate, "Date now 99.12.31\0"s, Read::Date, 99},
      {cmd::kDate, "Date now 124.12.31\0"s, Read::Date, std::nullopt},
      {cmd::kDate, "Date now -4.12.31\0"s, Read::Date, std::nullopt},
      {cmd::kTime, "Clock now 23:59:59"s, Read::Time, 23},
      {cmd::kTime, "Clock now 123:59:59"s, Read::Time, std::nullopt},
      {cmd::kTime, "Clock now -1:00:00"s, Read::Time, std::nullopt},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.reply);
    Protocol p;
    p.expect(c.code);
    Recorder ev;
    feed(p, c.reply, clockReading(12, 0, 0), ev);
    const std::vector<Reading> got = ev.last(c.kind);
    // ASSERT and not EXPECT: the lines below index the first reading, which an empty list does not
    // have.
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0].value, c.value);
    EXPECT_FALSE(got[0].text.empty());  // the characters are still shown as they came
  }
}

// A time reply has no end mark to wait for; it is decoded by its length, 18 characters with CR and
// LF left out.
TEST(LinkTimeReply, SplitReplyIsDecodedWhenTheEighteenthCharacterArrives) {
  Protocol p;
  p.expect(cmd::kTime);
  Recorder ev;
  const LocalTime now = clockReading(12, 0, 0);
  feed(p, "\r\nClock now 12:34:5", now, ev);  // CR and LF are not gathered: 17 characters
  EXPECT_EQ(ev.count(Read::Time), 0);
  EXPECT_EQ(p.clockOffset(), 0.0);
  feed(p, "6\r\n", now, ev);
  EXPECT_EQ(ev.lastText(Read::Time), "12|34|56");
  // The offset is a fraction of a day. From 12:00:00 to 12:34:56 is 34 * 60 + 56 = 2096 seconds,
  // hence the factor 86400.
  EXPECT_NEAR(p.clockOffset() * 86400.0, 34 * 60 + 56, 1e-6);
  const Hms shown = instrumentTimeOfDay(now, p.clockOffset());
  // Packs the time as hhmmss, so that one comparison covers all three parts: 12:34:56 becomes
  // 123456. Other tests below do the same.
  EXPECT_EQ(shown.h * 10000 + shown.m * 100 + shown.s, 123456);
}

// The offset is kept from 0 up to a day and not as a small negative number: 23:59:59 against
// 00:00:01 gives 86398 seconds, not -2.
TEST(LinkTimeReply, BeforeMidnightDecodedAfterMidnightGivesOffsetJustUnderADay) {
  Protocol p;
  p.expect(cmd::kTime);
  Recorder ev;
  feed(p, "Clock now 23:59:59", clockReading(0, 0, 1), ev);
  EXPECT_NEAR(p.clockOffset() * 86400.0, 23 * 3600 + 59 * 60 + 58, 1e-6);
  const Hms a = instrumentTimeOfDay(clockReading(0, 0, 1), p.clockOffset());
  EXPECT_EQ(a.h * 10000 + a.m * 100 + a.s, 235959);
  // One second later the sum is 2 + 86398 = 86400, a full day, which must show as 00:00:00 and not
  // as 24:00:00.
  const Hms b = instrumentTimeOfDay(clockReading(0, 0, 2), p.clockOffset());
  EXPECT_EQ(b.h * 10000 + b.m * 100 + b.s, 0);
}

// Here the offsets are given straight to instrumentTimeOfDay, negative ones too, so the wrap is
// tested apart from the decoding of replies.
TEST(LinkClockOffset, WrapsBothWaysAtMidnight) {
  struct Case {
    LocalTime now;
    double offsetSec;
    // Packed as hhmmss without leading zeros: 23:45:00 plus 30 minutes is 00:15:00, written 1500.
    int shown;
  };
  const Case table[] = {
      {clockReading(23, 45, 0), 30 * 60, 1500},    // forward past midnight
      {clockReading(0, 10, 0), -30 * 60, 234000},  // backward past midnight
      {clockReading(12, 0, 0), 0, 120000},
      {clockReading(23, 59, 59), 1, 0},
  };
  for (const auto& c : table) {
    const Hms t = instrumentTimeOfDay(c.now, c.offsetSec / 86400.0);
    EXPECT_EQ(t.h * 10000 + t.m * 100 + t.s, c.shown);
  }
  // Milliseconds of the computer clock do not tip a whole second over.
  LocalTime t = clockReading(10, 0, 0);
  // If the offset counted the 999 ms and the display did not, the offset would be 1799.001 s and
  // the clock would show 10:29:59 instead of 10:30:00.
  t.msec = 999;
  const double off = clockOffsetFor(10, 30, 0, t);
  const Hms s = instrumentTimeOfDay(t, off);
  EXPECT_EQ(s.h * 10000 + s.m * 100 + s.s, 103000);
}

// The instrument's whole second against the computer's whole second: an instrument
// exactly S seconds ahead reads S wherever in its second the reply comes, and the
// second that counts is the one in which the reply began to arrive.
TEST(LinkClockOffset, IsTheWholeSecondsBetweenTheClocksWhereverTheReplyFalls) {
  // At 00:30:00 an offset of -3600 puts the instrument at 23:30:00 of the day before, so this row
  // also crosses midnight.
  for (const int offset : {-3600, -1, 0, 1, 37}) {
    for (const int msec : {0, 1, 499, 500, 501, 999}) {
      SCOPED_TRACE(std::to_string(offset) + " s, reply at ." + std::to_string(msec));
      LocalTime now = clockReading(0, 30, 0);  // the instrument's clock before midnight at -3600
      now.msec = msec;
      // The reply is made from the offset, so the test goes full circle: offset to clock text,
      // through the Protocol, and back to the same offset.
      const Hms on = instrumentTimeOfDay(clockReading(0, 30, 0), offset / 86400.0);
      const std::string reply = "Clock now " + files::zeroPadded(on.h, 2) + ":" + files::zeroPadded(on.m, 2) + ":" +
                                files::zeroPadded(on.s, 2) + "\r\n";
      Protocol p;
      p.expect(cmd::kTime);
      Recorder ev;
      // The first 12 characters end after the hour and arrive at `now`.
      feed(p, reply.substr(0, 12), now, ev);
      LocalTime later = now;  // the rest in the next second
      // Were the offset taken when the reply is complete, the computer would be one second further
      // on and each result one second too small.
      later.second += 1;
      later.msec = 10;
      feed(p, reply.substr(12), later, ev);
      const int64_t s = std::llround(p.clockOffset() * 86400.0);
      // Brings the offset into the range -43200 to 43199 before comparing. For -3600 the Protocol
      // may hold 82800: (82800 + 86400 + 43200) % 86400 is 39600, less 43200 is -3600.
      EXPECT_EQ((s + 86400 + 43200) % 86400 - 43200, offset);
      const Hms shown = instrumentTimeOfDay(now, p.clockOffset());
      EXPECT_EQ(shown.h * 10000 + shown.m * 100 + shown.s, on.h * 10000 + on.m * 100 + on.s);
    }
  }
}

// Hour 24 and minute 60 fit their two places, so they pass as characters but not as a time; the
// other two rows have a field that is no number.
TEST(LinkTimeReply, FieldsThatAreNotATimeLeaveTheOffset) {
  for (const std::string reply :
       {"Clock now 24:00:00", "Clock now 12:60:00", "Clock now 1a:00:00", "Clock now 12:00:-1"}) {
    Protocol p;
    p.expect(cmd::kPresence);
    // feed is given a Recorder nobody reads afterwards; it lives until the end of this statement.
    // The offset must be unknown beforehand, or a decoder that reset it to its starting 0.0 would
    // not be told apart clearly from one that left it.
    feed(p, "@", clockReading(1, 0, 0), *std::make_unique<Recorder>());  // the offset is unknown
    p.expect(cmd::kTime);
    Recorder ev;
    feed(p, reply, clockReading(1, 0, 0), ev);
    EXPECT_EQ(p.clockOffset(), kClockUnknown) << reply;
    // The three fields are still reported although the offset refuses them, and the size must hold
    // before the first one is indexed.
    ASSERT_EQ(ev.last(Read::Time).size(), 3u);
    EXPECT_EQ(ev.last(Read::Time)[0].text, reply.substr(10, 2));
  }
}

// Thirteen characters with three digits already there are not enough: only the zero byte tells
// that the number is complete, so 012 must not be reported on the way to 01234.
TEST(LinkNumberReply, ReadOnceTheZeroByteHasArrived) {
  Protocol p;
  p.expect(cmd::kNumber);
  Recorder ev;
  feed(p, "Serial N: 012", clockReading(1, 0, 0), ev);
  EXPECT_TRUE(p.awaitingReply());
  EXPECT_EQ(ev.count(Read::Number), 0);
  feed(p, "34\r\n\0"s, clockReading(1, 0, 0), ev);
  EXPECT_FALSE(p.awaitingReply());
  EXPECT_EQ(ev.last(Read::Number), (std::vector<Reading>{{"01234", 1234}}));
}

// Two rules work apart here: the zero byte ends the wait, the length decides whether there is a
// reading. A reply that is too short ends the wait and reports nothing.
TEST(LinkSensitivityReply, DecodedOnlyWhenLongerThanThirtyCharacters) {
  const std::string prefix(27, '.');
  struct Case {
    std::string reply;
    bool decoded;
  };
  const Case table[] = {
      {prefix + "12\0"s, false},      // 30 characters with the zero byte
      {prefix + "125\0"s, true},      // 31
      {prefix + "050\r\n\0"s, true},  // CR LF are not counted
  };
  for (const auto& c : table) {
    Protocol p;
    p.expect(cmd::kSensitivity);
    Recorder ev;
    feed(p, c.reply, clockReading(1, 0, 0), ev);
    EXPECT_FALSE(p.awaitingReply());
    EXPECT_EQ(ev.count(Read::Sensitivity), c.decoded ? 1 : 0) << c.reply.size();
  }
  Protocol p;
  p.expect(cmd::kSensitivity);
  Recorder ev;
  feed(p, prefix + "125\0"s, clockReading(1, 0, 0), ev);
  EXPECT_EQ(ev.lastText(Read::Sensitivity), "125");
  // Forty characters are past the length limit, so a decoder that looked at length alone, without
  // regard to the finished wait, would report a second reading.
  feed(p, std::string(40, 'x'), clockReading(1, 0, 0), ev);  // later arrivals only gather
  EXPECT_EQ(ev.count(Read::Sensitivity), 1);
}

// As with sensitivity, the zero byte ends the wait even when the reply is too short to decode. It
// counts towards the length, so 17 characters allow a day of one digit.
TEST(LinkDateReply, DecodedWhenLongerThanSixteenCharacters) {
  struct Case {
    std::string reply;
    bool decoded;
  };
  const Case table[] = {{"Date now 07.03.0\0"s, true},  // 17 with the zero byte
                        {"Date now 07.03.\0"s, false},  // 16
                        {"Date now 24.12.31\0"s, true}};
  for (const auto& c : table) {
    Protocol p;
    p.expect(cmd::kDate);
    Recorder ev;
    feed(p, c.reply, clockReading(1, 0, 0, 2009, 2, 8), ev);
    EXPECT_FALSE(p.awaitingReply());
    EXPECT_EQ(ev.count(Read::Date), c.decoded ? 1 : 0) << c.reply;
    if (c.decoded) {
      // For the 17-character reply the last two places hold "0" and the zero byte; cp1251ToUtf8
      // stops at the zero, so the expected day is "0".
      EXPECT_EQ(ev.lastText(Read::Date),
                c.reply.substr(9, 2) + "|" + c.reply.substr(12, 2) + "|" + cp1251ToUtf8(c.reply.substr(15, 2)));
    }
  }
}

// A zero byte ends the wait only from the second byte on, counted over arrivals: "x" and zero in
// one arrival end it just as two single zeros do.
TEST(LinkTwoStepExchange, FirstByteAfterClearNeverEndsTheWait) {
  struct Case {
    std::vector<std::string> arrivals;
    bool firstSeen;
    bool stillWaiting;
  };
  const Case table[] = {
      {{"\0"s}, false, true},          // the first byte, even zero
      {{"\0"s, "\0"s}, false, false},  // the second zero ends it
      {{"\0\0"s}, false, false},      {{"x\0"s}, false, false},
      {{"\0"s}, true, false},  // already seen: the first zero ends it
  };
  for (const uint8_t code : {cmd::kClear, cmd::kSetParameter}) {
    for (const auto& c : table) {
      Protocol p;
      p.expect(code);
      if (c.firstSeen) {  // the first step's reply had its first byte: the second step
        feed(p, "x", clockReading(1, 0, 0), *std::make_unique<Recorder>());
        // expectMore waits again but keeps the knowledge that a first byte came, so the next zero,
        // though first in its own arrival, ends the wait.
        p.expectMore();
      }
      Recorder ev;
      for (const auto& a : c.arrivals) feed(p, a, clockReading(1, 0, 0), ev);
      EXPECT_EQ(p.awaitingReply(), c.stillWaiting);
    }
  }
}

// Unlike clear and set-parameter, these replies have no special first byte. Text before the zero
// neither ends the wait nor becomes a reading.
TEST(LinkStopStart, AnyZeroByteEndsTheWait) {
  for (const uint8_t code : {cmd::kStop, cmd::kStart}) {
    Protocol p;
    p.expect(code);
    Recorder ev;
    feed(p, "OK", clockReading(1, 0, 0), ev);
    EXPECT_TRUE(p.awaitingReply());
    feed(p, "\0"s, clockReading(1, 0, 0), ev);
    EXPECT_FALSE(p.awaitingReply());
    EXPECT_TRUE(ev.read.empty());
  }
}

// The discarded bytes hold a zero, an at sign and a time, each of which would mean something if a
// reply were awaited.
TEST(LinkNoReplyExpected, BytesAfterSetTimeAreDiscardedAndDoNotDisturbTheNextReply) {
  Protocol p;
  p.expectNothing();
  Recorder ev;
  feed(p, "OK\0@ 12:00:00 \0"s, clockReading(1, 0, 0), ev);
  EXPECT_TRUE(ev.read.empty());
  EXPECT_EQ(p.gathered(), 0u);
  EXPECT_FALSE(p.instrumentAnswered());
  p.expect(cmd::kNumber);
  // Number fields are read by position, so any byte kept from before would shift 00042 out of its
  // place.
  feed(p, "Serial N: 00042\0"s, clockReading(1, 0, 0), ev);
  EXPECT_EQ(ev.lastText(Read::Number), "00042");
}

// The first arrival ends exactly where the five-character field begins, so the value comes wholly
// from the second, its two leading blanks included.
TEST(LinkActivityReply, GatheredUntilTheZeroByte) {
  Protocol p;
  p.expect(cmd::kLastActivity);
  Recorder ev;
  feed(p, "Last activity:   ", clockReading(1, 0, 0), ev);
  EXPECT_EQ(ev.count(Read::LastActivity), 0);
  feed(p, "  123\r\n\0"s, clockReading(1, 0, 0), ev);
  EXPECT_FALSE(p.awaitingReply());
  EXPECT_EQ(ev.last(Read::LastActivity), (std::vector<Reading>{{"  123", 123}}));
}

// Every part is padded to two digits and the date runs year, month, day: 5 March 2007 is sent as
// 07.03.05.
TEST(LinkTexts, ControlCommands) {
  EXPECT_EQ(setTimeCommand(clockReading(23, 59, 59)), "ST 23:59:59\r");
  EXPECT_EQ(setTimeCommand(clockReading(9, 5, 30)), "ST 09:05:30\r");
  EXPECT_EQ(setDateCommand(clockReading(0, 0, 0, 2007, 3, 5)), "SD 07.03.05\r");
}

// Typed numbers from 1 to 65520 are sent with five digits; leading zeros are accepted, blanks,
// signs and letters are not. The upper limit is lower than in replies, where 65535 still has a
// value.
TEST(LinkTexts, InstrumentNumberAndSensitivityInput) {
  const std::pair<std::string, std::optional<std::string>> numbers[] = {{"7", "00007"},
                                                                        {"400", "00400"},
                                                                        {"65520", "65520"},
                                                                        {"1", "00001"},
                                                                        {"00007", "00007"},
                                                                        {"65521", std::nullopt},
                                                                        {"0", std::nullopt},
                                                                        {"-5", std::nullopt},
                                                                        {"70000", std::nullopt},
                                                                        {"12a", std::nullopt},
                                                                        {"", std::nullopt},
                                                                        {" 7", std::nullopt},
                                                                        {"99999999999", std::nullopt}};
  for (const auto& [typed, sent] : numbers) EXPECT_EQ(instrumentNumberText(typed), sent) << typed;
  // Sensitivity is accepted from 50 to 500, both included, and padded to three digits; 49 and 501
  // are the nearest refusals.
  const std::pair<std::string, std::optional<std::string>> sens[] = {
      {"50", "050"},         {"499", "499"},     {"500", "500"},       {"49", std::nullopt},
      {"501", std::nullopt}, {"", std::nullopt}, {"1e2", std::nullopt}};
  for (const auto& [typed, sent] : sens) EXPECT_EQ(sensitivityDigits(typed), sent) << typed;
}

// Covers letters from the alphabet's continuous range and three signs outside it, and the end of
// the text at a zero byte. substringAt counts from 1 and gives what there is: position 3 of "abc"
// with length 5 is "c", position 4 is empty.
TEST(LinkTexts, ReplyCharactersAreCodePage1251) {
  EXPECT_EQ(cp1251ToUtf8("\xCE\xD0\xC8\xD1-01"), "ОРИС-01");
  EXPECT_EQ(cp1251ToUtf8("\xE0\xFF\xA8\xB8\xB9"), "аяЁё№");
  EXPECT_EQ(cp1251ToUtf8("12\0"s), "12");
  EXPECT_EQ(substringAt("abc", 3, 5), "c");
  EXPECT_EQ(substringAt("abc", 4, 2), "");
}

}  // namespace
}  // namespace rad::link::test
