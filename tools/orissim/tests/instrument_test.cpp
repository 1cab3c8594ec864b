/*
 * Drives a simulated instrument through its commands and checks the answers with the code that a
 * real link uses: text replies go through the protocol decoder, memory images through the series
 * index parser. Ask covers the whole path from line bytes to decoded fields, while tests that need
 * the raw reply bytes call Command directly. Each test makes its own Instrument, whose state
 * carries over from one command to the next, so the order of calls within a test matters.
 */
#include <gtest/gtest.h>

#include <map>

#include "instrument.h"
#include "protocol.h"
#include "series_index.h"

namespace {

using orissim::Instrument;
using rad::link::Field;
using namespace std::string_literals;

// Decodes the instrument's reply to `line` the way the link program does.
struct Decoded : rad::link::ProtocolEvents {
  // A field that no reply showed reads as an empty string through operator[], so a comparison with
  // text fails and std::stoi throws.
  std::map<Field, std::string> shown;
  rad::link::Protocol p;
  void Show(Field f, const std::string& s) override { shown[f] = s; }
  bool WriteData(const uint8_t*, std::size_t) override { return true; }
  void WriteFailed() override {}
  void NoData() override {}
  void TransferDone() override {}
};

// The decoder is fresh for each call and has sent nothing itself, so the pending command is set by
// hand; `code` has to be the one that belongs to `line`, such as 3 for "N". The instrument must
// report exactly one command, without the closing "\r". An empty `line` sends "\r" alone and
// counts as one empty command.
Decoded Ask(Instrument& inst, const std::string& line, uint8_t code, std::time_t now) {
  Decoded d;
  d.p.PendingCommand = code;
  d.p.AwaitingReply = true;
  const std::string bytes = line + "\r";
  auto out = inst.Receive(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), now);
  EXPECT_EQ(out.commands, std::vector<std::string>{line});
  rad::link::LocalTime lt;
  for (const auto& r : out.replies)
    d.p.Decode(reinterpret_cast<const uint8_t*>(r.bytes.data()), r.bytes.size(), lt, d);
  return d;
}

rad::SeriesIndex Index(const std::vector<uint8_t>& bytes) {
  rad::SeriesIndex idx;
  rad::ParseSeriesIndex(bytes.data(), bytes.size(), idx);
  return idx;
}

TEST(OrissimInstrument, DefaultMemoryIsAWholeMemoryImageTheViewerReads) {
  const auto mem = orissim::DefaultMemory();
  ASSERT_EQ(mem.size(), 8195u);
  const auto idx = Index(mem);
  EXPECT_EQ(idx.InstrumentNumber, 1234);
  EXPECT_EQ(idx.Sensitivity, 125);
  ASSERT_EQ(idx.SeriesCount, 3);
  EXPECT_EQ(idx.SeriesRecCount(1), 9);
  EXPECT_EQ(idx.SeriesRecCount(3), 49);
  EXPECT_EQ(idx.SeriesNumber(3), 3);
  EXPECT_EQ(idx.SeriesYear(2), 24);
  EXPECT_EQ(idx.SeriesRec(1, 8).Month, 1);  // the first series crosses New Year
  // The last series also parses as an image of its own: its block is then at position 1 but keeps
  // its number 3 and its 49 records.
  const auto last = Instrument().LastSeries();
  const auto lastIdx = Index(last);
  ASSERT_EQ(lastIdx.SeriesCount, 1);
  EXPECT_EQ(lastIdx.SeriesNumber(1), 3);
  EXPECT_EQ(lastIdx.SeriesRecCount(1), 49);
  // The second byte of the pair 0x00 0xF8 that ends a block.
  EXPECT_EQ(last.back(), 0xF8);
}

TEST(OrissimInstrument, TextRepliesHoldTheirFieldsWhereTheLinkProgramReadsThem) {
  Instrument inst;
  // Shorter than five digits, so the checks below also see the padding: 4321 gets one leading
  // space, 77 gets three.
  inst.lastActivity = 4321;
  inst.meanActivity = 77;
  // One time for every call, so the expected clock fields and the replies agree even if a second
  // passes meanwhile.
  const std::time_t now = std::time(nullptr);
  EXPECT_EQ(Ask(inst, "N", 3, now).shown[Field::DevNum], "Номер прибора: 01234");
  // The stored sensitivity counts hundredths: 125 is shown as 1.25.
  EXPECT_EQ(Ask(inst, "E", 4, now).shown[Field::Feel], "Чувствительность: 1.25 *10e-5 м^3/(c*Бк)");
  const std::tm t = inst.Now(now);
  auto date = Ask(inst, "D", 5, now);
  EXPECT_FALSE(date.p.AwaitingReply);
  EXPECT_EQ(std::stoi(date.shown[Field::SerDay]), t.tm_mday);
  EXPECT_EQ(std::stoi(date.shown[Field::SerMon]), t.tm_mon + 1);
  auto time = Ask(inst, "T", 1, now);
  EXPECT_EQ(std::stoi(time.shown[Field::SerHr]), t.tm_hour);
  EXPECT_EQ(std::stoi(time.shown[Field::SerSec]), t.tm_sec);
  auto last = Ask(inst, "L", 9, now);
  EXPECT_FALSE(last.p.AwaitingReply);
  EXPECT_EQ(rad::link::At(last.p.ReplyText, 18, 5), " 4321");
  EXPECT_EQ(rad::link::At(Ask(inst, "Q", 10, now).p.ReplyText, 25, 5), "   77");
  EXPECT_TRUE(Ask(inst, "@", 0, now).p.InstrumentAnswered);
}

TEST(OrissimInstrument, TwoStepCommandsActOnlyOnTheConfirmation) {
  Instrument inst;
  const std::time_t now = 1'700'000'000;
  auto first = Ask(inst, "SN 00007", 14, now);
  EXPECT_FALSE(first.p.AwaitingReply);
  EXPECT_EQ(inst.number(), 1234);
  // An empty line is the confirmation; until it comes, the number stays 1234.
  Ask(inst, "", 14, now);
  EXPECT_EQ(inst.number(), 7);
  Ask(inst, "SE 050", 14, now);
  Ask(inst, "T", 1, now);  // anything else cancels the pending confirmation
  Ask(inst, "", 14, now);
  EXPECT_EQ(inst.sensitivity(), 125);
  Ask(inst, "SE 050", 14, now);
  Ask(inst, "", 14, now);
  EXPECT_EQ(inst.sensitivity(), 50);

  // Clearing: the reply's first byte is zero, then the confirmation.
  auto clear = Ask(inst, "Z", 13, now);
  EXPECT_FALSE(clear.p.AwaitingReply);
  Ask(inst, "", 13, now);
  EXPECT_TRUE(inst.LastSeries().empty());
  auto out = inst.Command("P ss", now);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].bytes, "\x92"s);

  // A new series after clearing starts at block position 4 with one record.
  inst.Command("B", now);
  const auto idx = Index(inst.LastSeries());
  ASSERT_EQ(idx.SeriesCount, 1);
  EXPECT_EQ(idx.SeriesRecCount(1), 1);
  // Clearing drops the series but not the number set above.
  EXPECT_EQ(idx.InstrumentNumber, 7);
}

TEST(OrissimInstrument, ClockAndDateCommandsMoveItsClock) {
  Instrument inst;
  const std::time_t now = std::time(nullptr);
  std::tm t = inst.Now(now);
  // Five hours on, wrapped at midnight (22 becomes 3), so the hour always differs from the current
  // one and an ignored command would fail the test.
  t.tm_hour = (t.tm_hour + 5) % 24;
  char cmd[16];
  std::snprintf(cmd, sizeof cmd, "ST %02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
  inst.Command(cmd, now);
  EXPECT_EQ(inst.Now(now).tm_hour, t.tm_hour);
  // The order is year, month, day: 07.03.05 is 5 March 2007, which std::tm holds as year 107 and
  // month 2. The hour set before must survive the change of date.
  inst.Command("SD 07.03.05", now);
  const std::tm d = inst.Now(now);
  EXPECT_EQ(d.tm_year, 107);
  EXPECT_EQ(d.tm_mon, 2);
  EXPECT_EQ(d.tm_mday, 5);
  EXPECT_EQ(d.tm_hour, t.tm_hour);
}

TEST(OrissimInstrument, DownloadStreamsCarryTheMemory) {
  Instrument inst;
  const auto all = inst.Command("A ss", 0);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_TRUE(all[0].stream);
  // One lead byte, then the 8195 bytes of memory.
  ASSERT_EQ(all[0].bytes.size(), 8196u);
  // Cast because char may be signed, and 0xF1 would then compare as a negative number.
  EXPECT_EQ(uint8_t(all[0].bytes[0]), 0xF1);
  EXPECT_EQ(all[0].bytes.substr(1), std::string(inst.memory().begin(), inst.memory().end()));
  const auto last = inst.Command("P ss", 0);
  EXPECT_EQ(uint8_t(last[0].bytes[0]), 0xF0);
  const auto series = inst.LastSeries();
  EXPECT_EQ(last[0].bytes.substr(1), std::string(series.begin(), series.end()));
}

}  // namespace
