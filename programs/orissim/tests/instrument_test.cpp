/*
 * Drives a simulated instrument in process and checks what comes back with the decoder and the
 * index parser that the rest of the program reads instruments with. Command lines go in through
 * ask(), which hands the replies to a fresh decoder, or straight through command() where the raw
 * bytes or the state afterwards matter. Memory dumps go through index() and are judged by their
 * series. The time is an argument of each call that needs it, so a test can hold one moment
 * through all its steps.
 */
#include <gtest/gtest.h>

#include <map>

#include "link/protocol/protocol.h"
#include "measurement/series_index.h"
#include "programs/orissim/instrument.h"

namespace {

using rad::link::protocol::Reading;
using rad::programs::orissim::Instrument;
using namespace std::string_literals;

// Decodes the instrument's reply to `line` the way the link program does.
struct Decoded : rad::link::protocol::ProtocolEvents {
  std::map<std::string, std::string> read;  // each reading's characters by its name
  rad::link::protocol::Protocol p;
  void numberRead(const Reading& r) override { read["number"] = r.text; }
  void sensitivityRead(const Reading& r) override { read["sensitivity"] = r.text; }
  void dateRead(const Reading& y, const Reading& m, const Reading& d) override {
    read["year"] = y.text, read["month"] = m.text, read["day"] = d.text;
  }
  void timeRead(const Reading& h, const Reading& m, const Reading& s) override {
    read["hour"] = h.text, read["minute"] = m.text, read["second"] = s.text;
  }
  void activityRead(bool mean, const Reading& r) override { read[mean ? "mean" : "last"] = r.text; }
  bool writeData(const uint8_t*, std::size_t) override { return true; }
  void dataWriteFailed() override {}
  void noDataToDownload() override {}
  void transferDone() override {}
};

// The line goes in with its closing carriage return, and the instrument must report exactly that
// one command as received. An empty `line` is therefore a command as well: the confirmations below
// are sent that way. The decoder has to be told the expected reply by `code` before it is given
// any bytes, and it is new for each call, so nothing read earlier is left over.
Decoded ask(Instrument& inst, const std::string& line, uint8_t code, std::time_t now) {
  Decoded d;
  d.p.expect(code);
  const std::string bytes = line + "\r";
  auto out = inst.receive(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), now);
  EXPECT_EQ(out.commands, std::vector<std::string>{line});
  rad::link::protocol::LocalTime lt;
  for (const auto& r : out.replies) d.p.decode(reinterpret_cast<const uint8_t*>(r.bytes.data()), r.bytes.size(), lt, d);
  return d;
}

// Series are counted from 1, so callers assert seriesCount before they ask for a series by its
// position.
rad::measurement::SeriesIndex index(const std::vector<uint8_t>& bytes) {
  rad::measurement::SeriesIndex idx;
  rad::measurement::parseSeriesIndex(bytes.data(), bytes.size(), idx);
  return idx;
}

TEST(OrissimInstrument, DefaultMemoryIsAWholeMemoryImageTheViewerReads) {
  const auto mem = rad::programs::orissim::defaultMemory();
  ASSERT_EQ(mem.size(), 8195u);
  const auto idx = index(mem);
  EXPECT_EQ(idx.instrumentNumber, 1234);
  EXPECT_EQ(idx.sensitivity, 125);
  ASSERT_EQ(idx.seriesCount, 3);
  EXPECT_EQ(idx.seriesRecCount(1), 9);
  EXPECT_EQ(idx.seriesRecCount(3), 49);
  EXPECT_EQ(idx.seriesNumber(3), 3);
  EXPECT_EQ(idx.seriesYear(2), 24);
  EXPECT_EQ(idx.seriesRec(1, 8).month, 1);  // the first series crosses New Year
  // lastSeries() has an index of its own: the third series of the memory is at position 1 there,
  // but keeps its number 3 and its 49 records.
  const auto last = Instrument().lastSeries();
  const auto lastIdx = index(last);
  ASSERT_EQ(lastIdx.seriesCount, 1);
  EXPECT_EQ(lastIdx.seriesNumber(1), 3);
  EXPECT_EQ(lastIdx.seriesRecCount(1), 49);
  EXPECT_EQ(last.back(), 0xF8);
}

TEST(OrissimInstrument, TextRepliesHoldTheirFieldsWhereTheLinkProgramReadsThem) {
  Instrument inst;
  inst.lastActivity = 4321;
  inst.meanActivity = 77;
  const std::time_t now = std::time(nullptr);
  // Replies are fixed in width, and the padding is part of the check: 1234 comes as "01234" with
  // zeros, while activities are filled with blanks, 77 as "   77".
  EXPECT_EQ(ask(inst, "N", 3, now).read["number"], "01234");
  EXPECT_EQ(ask(inst, "E", 4, now).read["sensitivity"], "125");
  // Taken for the same `now` as the questions, so a second that passes during the test changes
  // nothing.
  const std::tm t = inst.currentTime(now);
  auto date = ask(inst, "D", 5, now);
  EXPECT_FALSE(date.p.awaitingReply());
  EXPECT_EQ(std::stoi(date.read["day"]), t.tm_mday);
  EXPECT_EQ(std::stoi(date.read["month"]), t.tm_mon + 1);
  auto time = ask(inst, "T", 1, now);
  EXPECT_EQ(std::stoi(time.read["hour"]), t.tm_hour);
  EXPECT_EQ(std::stoi(time.read["second"]), t.tm_sec);
  auto last = ask(inst, "L", 9, now);
  EXPECT_FALSE(last.p.awaitingReply());
  EXPECT_EQ(last.read["last"], " 4321");
  EXPECT_EQ(ask(inst, "Q", 10, now).read["mean"], "   77");
  EXPECT_TRUE(ask(inst, "@", 0, now).p.instrumentAnswered());
}

TEST(OrissimInstrument, TwoStepCommandsActOnlyOnTheConfirmation) {
  Instrument inst;
  const std::time_t now = 1'700'000'000;
  // SN alone only proposes the number: 1234 must stay until the empty line confirms it.
  auto first = ask(inst, "SN 00007", 14, now);
  EXPECT_FALSE(first.p.awaitingReply());
  EXPECT_EQ(inst.number(), 1234);
  ask(inst, "", 14, now);
  EXPECT_EQ(inst.number(), 7);
  ask(inst, "SE 050", 14, now);
  ask(inst, "T", 1, now);  // anything else cancels the pending confirmation
  ask(inst, "", 14, now);
  EXPECT_EQ(inst.sensitivity(), 125);
  ask(inst, "SE 050", 14, now);
  ask(inst, "", 14, now);
  EXPECT_EQ(inst.sensitivity(), 50);

  // Clearing: the reply's first byte is zero, then the confirmation.
  auto clear = ask(inst, "Z", 13, now);
  EXPECT_FALSE(clear.p.awaitingReply());
  ask(inst, "", 13, now);
  EXPECT_TRUE(inst.lastSeries().empty());
  // Asked without the decoder, because the whole reply is one byte: with no series left there is
  // no data behind it.
  auto out = inst.command("P ss", now);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].bytes, "\x92"s);

  // A new series after clearing starts at block position 4 with one record.
  inst.command("B", now);
  const auto idx = index(inst.lastSeries());
  ASSERT_EQ(idx.seriesCount, 1);
  EXPECT_EQ(idx.seriesRecCount(1), 1);
  // Clearing removes the series, not the settings: the number confirmed above is still there.
  EXPECT_EQ(idx.instrumentNumber, 7);
}

TEST(OrissimInstrument, ClockAndDateCommandsMoveItsClock) {
  Instrument inst;
  const std::time_t now = std::time(nullptr);
  std::tm t = inst.currentTime(now);
  // Five hours on, modulo 24, is a valid hour that differs from the present one: 22 becomes 3.
  t.tm_hour = (t.tm_hour + 5) % 24;
  char cmd[16];
  std::snprintf(cmd, sizeof cmd, "ST %02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
  inst.command(cmd, now);
  EXPECT_EQ(inst.currentTime(now).tm_hour, t.tm_hour);
  // Year, month, day: 07 is 2007, which tm holds as 107, and March is month 2 there. The hour set
  // just before must survive the new date.
  inst.command("SD 07.03.05", now);
  const std::tm d = inst.currentTime(now);
  EXPECT_EQ(d.tm_year, 107);
  EXPECT_EQ(d.tm_mon, 2);
  EXPECT_EQ(d.tm_mday, 5);
  EXPECT_EQ(d.tm_hour, t.tm_hour);
}

TEST(OrissimInstrument, DownloadStreamsCarryTheMemory) {
  Instrument inst;
  const auto all = inst.command("A ss", 0);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_TRUE(all[0].stream);
  // One leading byte and the 8195 of the memory.
  ASSERT_EQ(all[0].bytes.size(), 8196u);
  // The cast is needed where char is signed: the byte would otherwise compare as a negative
  // number.
  EXPECT_EQ(uint8_t(all[0].bytes[0]), 0xF1);
  EXPECT_EQ(all[0].bytes.substr(1), std::string(inst.memory().begin(), inst.memory().end()));
  const auto last = inst.command("P ss", 0);
  EXPECT_EQ(uint8_t(last[0].bytes[0]), 0xF0);
  const auto series = inst.lastSeries();
  EXPECT_EQ(last[0].bytes.substr(1), std::string(series.begin(), series.end()));
}

}  // namespace
