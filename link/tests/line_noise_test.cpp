// The simulator's line noise (--junk) is noise only if the link program's decoder,
// in the state in which it awaits a reply, ends up exactly where it would without it.
#include <gtest/gtest.h>

#include <map>

#include "link/protocol/protocol.h"
#include "programs/orissim/instrument.h"

namespace {

using rad::link::protocol::Reading;
namespace cmd = rad::link::protocol::cmd;

struct Outcome : rad::link::protocol::ProtocolEvents {
  std::vector<std::string> read;  // every reading, in order
  std::vector<uint8_t> file;
  int noData = 0, done = 0;
  rad::link::protocol::Protocol p;
  void presenceAnswered() override { read.push_back("@"); }
  void numberRead(const Reading& r) override { read.push_back("N " + r.text); }
  void sensitivityRead(const Reading& r) override { read.push_back("E " + r.text); }
  void dateRead(const Reading& y, const Reading& m, const Reading& d) override {
    read.push_back("D " + y.text + m.text + d.text);
  }
  void timeRead(const Reading& h, const Reading& m, const Reading& s) override {
    read.push_back("T " + h.text + m.text + s.text);
  }
  void activityRead(bool mean, const Reading& r) override { read.push_back((mean ? "Q " : "L ") + r.text); }
  void downloadProgress(int percent) override { read.push_back(std::to_string(percent) + "%"); }
  bool writeData(const uint8_t* d, std::size_t n) override {
    file.insert(file.end(), d, d + n);
    return true;
  }
  void dataWriteFailed() override {}
  void noDataToDownload() override { ++noData; }
  void transferDone() override { ++done; }
};

struct Step {
  std::string line;
  uint8_t code;
};

// Sends the steps to a fresh instrument and feeds each reply, after the noise bytes
// number k and 7k + 3 of its ignorable set (none when k < 0), to a decoder in the
// state the link program is in.
Outcome exchange(const std::vector<Step>& steps, int k) {
  rad::programs::orissim::Instrument inst;
  Outcome o;
  const rad::link::protocol::LocalTime now{2024, 6, 15, 12, 0, 0, 0};
  for (const Step& s : steps) {
    if (!s.line.empty() || s.code != cmd::kClear)
      o.p.expect(s.code);
    else
      o.p.expectMore();
    const std::string bytes = s.line + "\r";
    const auto out = inst.receive(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 1'718'445'600);
    for (const auto& r : out.replies) {
      EXPECT_EQ(r.command, s.line);
      std::string sent;
      if (k >= 0 && !r.ignorable.empty()) {
        const std::size_t n = r.ignorable.size();
        sent += r.ignorable[std::size_t(k) % n];
        sent += r.ignorable[(std::size_t(k) * 7 + 3) % n];
      }
      sent += r.bytes;
      // One byte an arrival: the hardest split.
      for (const char c : sent) {
        const auto b = static_cast<uint8_t>(c);
        o.p.decode(&b, 1, now, o);
      }
    }
    if (s.code == cmd::kTime) o.p.restartTimeReply();
  }
  return o;
}

TEST(LineNoise, EveryReplyDecodesAsWithoutNoise) {
  const std::vector<std::vector<Step>> scenarios = {
      {{"@", cmd::kPresence}},
      {{"T", cmd::kTime}},
      {{"N", cmd::kNumber}},
      {{"E", cmd::kSensitivity}},
      {{"D", cmd::kDate}},
      {{"L", cmd::kLastActivity}},
      {{"Q", cmd::kMeanActivity}},
      {{"R", cmd::kStop}},
      {{"B", cmd::kStart}},
      {{"Z", cmd::kClear}, {"", cmd::kClear}},
      {{"P ss", cmd::kLastSeries}},
      {{"A ss", cmd::kAllData}},
      {{"ST 12:00:00", cmd::kNoReply}, {"N", cmd::kNumber}},
      {{"Z", cmd::kClear}, {"", cmd::kClear}, {"P ss", cmd::kLastSeries}},  // the empty memory's 0x92
  };
  for (const auto& steps : scenarios) {
    SCOPED_TRACE(steps.back().line + " after " + steps.front().line);
    const Outcome clean = exchange(steps, -1);
    // Every ignorable byte comes first once.
    for (int k = 0; k < 256; ++k) {
      SCOPED_TRACE(k);
      const Outcome noisy = exchange(steps, k);
      EXPECT_EQ(noisy.read, clean.read);
      EXPECT_EQ(noisy.file, clean.file);
      EXPECT_EQ(noisy.p.awaitingReply(), clean.p.awaitingReply());
      EXPECT_EQ(noisy.p.clockOffset(), clean.p.clockOffset());
      EXPECT_EQ(noisy.noData, clean.noData);
      EXPECT_EQ(noisy.done, clean.done);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

TEST(LineNoise, NothingMayComeBeforeTheFirstByteOfATwoStepExchange) {
  rad::programs::orissim::Instrument inst;
  for (const std::string line : {"Z", "SN 00400", "SE 125"}) {
    const std::string bytes = line + "\r";
    const auto out = inst.receive(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 0);
    ASSERT_EQ(out.replies.size(), 1u) << line;
    EXPECT_TRUE(out.replies[0].ignorable.empty()) << line;
    const auto confirm = inst.receive(reinterpret_cast<const uint8_t*>("\r"), 1, 0);
    ASSERT_EQ(confirm.replies.size(), 1u) << line;
    EXPECT_EQ(confirm.replies[0].ignorable.find('\0'), std::string::npos) << line;
  }
}

}  // namespace
