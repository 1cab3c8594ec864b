/*
 * Checks how Protocol turns the bytes of the two download commands into file data, progress and
 * end events. The stream tests start a Stream with one command code, feed it bytes whole or cut
 * into arrivals, and then read from the Recorder what was written and how the transfer ended. For
 * the last series position matters: after a seven-byte header come five-byte records, and 0xF8
 * ends the stream only at record byte 0 or 1. For the whole memory a count of 8195 bytes after
 * 0xF1 ends it, whatever their values.
 */
#include <gtest/gtest.h>

#include "link/protocol/download.h"
#include "link/protocol/protocol.h"
#include "link/protocol/tests/recorder.h"

namespace rad::link::test {
using namespace protocol;
namespace {

using Bytes = std::vector<uint8_t>;

// A last-series file: header, one block of `records` time records, block end 00 F8.
Bytes seriesBytes(uint16_t number, uint16_t sensitivity, uint16_t seriesWord, uint8_t year, int records) {
  // Words go low byte first: 1234 is 0x04D2 and gives D2 04. The header is seven bytes long, so
  // the first record starts at index 7.
  Bytes b = {uint8_t(number),
             uint8_t(number >> 8),
             uint8_t(sensitivity),
             uint8_t(sensitivity >> 8),
             uint8_t(seriesWord),
             uint8_t(seriesWord >> 8),
             year};
  for (int i = 0; i < records; ++i) {
    b.push_back(i == 0 ? 0xC6 : 0x06);  // June, flags on the first record
    b.push_back(0x15);                  // 15th
    // With the one to three records used here this stays between 0x08 and 0x0A, so an 0xF8 comes
    // only from the arguments, the block end or a test that plants it.
    b.push_back(uint8_t(0x08 + i));     // hour
    b.push_back(0x30);
    b.push_back(0x00);
  }
  b.push_back(0x00);
  b.push_back(0xF8);
  return b;
}

// A Protocol already expecting one download command, with the Recorder that hears its events. The
// computer time passed to decode is an arbitrary constant, since downloads do not use it.
struct Stream {
  Protocol p;
  Recorder ev;
  explicit Stream(uint8_t code) { p.expect(code); }
  void feed(const Bytes& b) { p.decode(b.data(), b.size(), clockReading(1, 0, 0), ev); }
  void feed(const Bytes& b, std::size_t from, std::size_t to) {
    p.decode(b.data() + from, to - from, clockReading(1, 0, 0), ev);
  }
};

// Adds what surrounds the data on the line: a byte before the start marker, the marker 0xF0
// itself, and a zero after the end. None of the three may reach the file.
Bytes framed(const Bytes& data) {
  Bytes s = {0x00, 0xF0};
  s.insert(s.end(), data.begin(), data.end());
  s.push_back(0x00);
  return s;
}

TEST(LinkLastSeries, StreamGivesTheBytesBetweenTheMarkersWholeOrSplitAnywhere) {
  const Bytes data = seriesBytes(1234, 125, 0x8005, 24, 3);
  const Bytes stream = framed(data);
  // Both ends are included, so one of the two arrivals may also be empty.
  for (std::size_t split = 0; split <= stream.size(); ++split) {
    Stream r(cmd::kLastSeries);
    r.feed(stream, 0, split);
    // When the split lies behind the block end, the first arrival has already finished the
    // transfer and nothing is left to feed.
    if (r.ev.done == 0) r.feed(stream, split, stream.size());
    EXPECT_EQ(r.ev.written, data) << "split at " << split;
    EXPECT_EQ(r.ev.done, 1);
    EXPECT_FALSE(r.p.transferActive());
    EXPECT_FALSE(r.p.awaitingReply());
    EXPECT_EQ(r.p.pendingCommand(), cmd::kNoReply);
  }
}

TEST(LinkLastSeries, F8WhereNoBlockCanEndDoesNotEndTheStream) {
  struct Case {
    const char* what;
    Bytes data;
  };
  // A damaged record may hold 0xF8 in its hour, minute or second (bytes 2 to 4 of the
  // record), where no block can end.
  auto withF8At = [](std::size_t recordByte) {
    Bytes b = seriesBytes(1234, 125, 0x8001, 24, 2);
    // Skips the header and the first record: recordByte 2 changes index 14, the hour of the second
    // record.
    b[7 + 5 + recordByte] = 0xF8;
    return b;
  };
  const Case table[] = {
      {"number low byte 248", seriesBytes(248, 125, 0x8001, 24, 2)},
      {"number high byte 248", seriesBytes(0xF800, 125, 0x8001, 24, 2)},
      {"sensitivity 248", seriesBytes(1234, 248, 0x8001, 24, 2)},
      {"sensitivity high byte 248", seriesBytes(1234, 0xF87D, 0x8001, 24, 2)},
      {"series 248", seriesBytes(1234, 125, 0x80F8, 24, 2)},
      {"year byte 248", seriesBytes(1234, 125, 0x8001, 0xF8, 2)},
      {"all of them", seriesBytes(0xF8F8, 0xF8F8, 0x80F8, 0xF8, 1)},
      {"record byte 2", withF8At(2)},
      {"record byte 3", withF8At(3)},
      {"record byte 4", withF8At(4)},
  };
  for (const auto& c : table) {
    Stream r(cmd::kLastSeries);
    // The whole data must come back, real block end included; a stream cut at the planted 0xF8
    // would be shorter.
    r.feed(framed(c.data));
    EXPECT_EQ(r.ev.written, c.data) << c.what;
    EXPECT_EQ(r.ev.done, 1) << c.what;
  }
}

TEST(LinkLastSeries, EndsWhereARecordCanHoldTheBlockEnd) {
  // The last record followed by a single 0xF8 (record byte 0).
  Bytes single = seriesBytes(7, 125, 0x8002, 24, 2);
  // Drops the closing 0xF8 and turns the zero before it into one. It then stands at index 17, and
  // (17 - 7) % 5 is 0.
  single.pop_back();
  single.back() = 0xF8;
  // A block that ends before its first record (record byte 1).
  const Bytes empty = {0x07, 0x00, 0x7D, 0x00, 0x02, 0x80, 0x18, 0x00, 0xF8};
  for (const Bytes& data : {single, empty}) {
    Stream r(cmd::kLastSeries);
    Bytes stream = framed(data);
    stream.push_back(0xF8);  // never reached
    r.feed(stream);
    EXPECT_EQ(r.ev.written, data);
    EXPECT_EQ(r.ev.done, 1);
  }
}

TEST(LinkLastSeries, AnF8AmongTheFirstFourBytesNoLongerEndsAShortStream) {
  // 00 F0 A B C F8 00: the 0xF8 stands where the sensitivity's high byte is, so the
  // stream goes on (an instrument with that sensitivity sends it as data).
  Stream r(cmd::kLastSeries);
  // With no end seen the trailing zero is data too, and the transfer stays open for more.
  r.feed({0x00, 0xF0, 'A', 'B', 'C', 0xF8, 0x00});
  EXPECT_EQ(r.ev.written, (Bytes{'A', 'B', 'C', 0xF8, 0x00}));
  EXPECT_EQ(r.ev.done, 0);
  EXPECT_TRUE(r.p.transferActive());
}

TEST(LinkLastSeries, MarkersBeforeTheStart) {
  {  // 0x92 first: no data, nothing written, the rest of the arrival discarded
    Stream r(cmd::kLastSeries);
    r.feed({0x92, 0xF0, 0x01, 0xF8});
    EXPECT_EQ(r.ev.noData, 1);
    EXPECT_TRUE(r.ev.written.empty());
    EXPECT_EQ(r.p.pendingCommand(), cmd::kNoReply);
    EXPECT_FALSE(r.p.awaitingReply());
  }
  {  // 0x92 and 0xF0 after the start are data
    Stream r(cmd::kLastSeries);
    // 0x92 and 0xF0 fill the instrument number here, and 0x92 comes again inside the record.
    const Bytes data = {0x92, 0xF0, 0x7D, 0x00, 0x01, 0x80, 0x18, 0xC6, 0x92, 0x08, 0x30, 0x00, 0x00, 0xF8};
    r.feed(framed(data));
    EXPECT_EQ(r.ev.noData, 0);
    EXPECT_EQ(r.ev.written, data);
  }
  {  // 0xF8 before any 0xF0: the file holds that one byte
    Stream r(cmd::kLastSeries);
    // 0x11 comes before any marker and is dropped; 0xF0 and 0x22 come after the end and are
    // discarded.
    r.feed({0x11, 0xF8, 0xF0, 0x22});
    EXPECT_EQ(r.ev.written, Bytes{0xF8});
    EXPECT_EQ(r.ev.done, 1);
  }
}

Bytes junk(std::size_t n) {
  Bytes b(n);
  // 7 is odd, so 256 bytes in a row take every value once. Index 34 gives 34 * 7 + 3 = 241, which
  // is 0xF1, and index 35 gives 0xF8: markers inside the data must not restart or end the
  // transfer.
  for (std::size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 7 + 3);  // holds F1, F8, F0, 92
  return b;
}

TEST(LinkAllData, ExactlyTheBytesAfterF1WithProgress) {
  // The 0xF8 before the start marker must not end a whole-memory transfer.
  Bytes stream = {0x00, 0x40, 0xF8};
  stream.push_back(0xF1);
  const Bytes data = junk(9000);
  stream.insert(stream.end(), data.begin(), data.end());
  // Index of the first data byte, just behind 0xF1.
  const std::size_t start = 4;

  Stream r(cmd::kAllData);
  // 4098 * 100 / 8196 is exactly 50.
  r.feed(stream, 0, start + 4098);
  EXPECT_EQ(r.ev.progress, 50);
  EXPECT_EQ(r.p.transferCount(), 4098);
  EXPECT_EQ(r.ev.done, 0);
  r.feed(stream, start + 4098, start + 8194);
  EXPECT_EQ(r.ev.progress, 100);  // 8194 * 100 / 8196 = 99.98
  EXPECT_EQ(r.ev.done, 0);
  // The 8195th byte ends the transfer; the other 805 of the 9000 must not be written.
  r.feed(stream, start + 8194, stream.size());
  EXPECT_EQ(r.ev.progress, 100);
  EXPECT_EQ(r.ev.done, 1);
  ASSERT_EQ(r.ev.written.size(), 8195u);
  EXPECT_TRUE(std::equal(r.ev.written.begin(), r.ev.written.end(), data.begin()));
  EXPECT_EQ(r.p.pendingCommand(), cmd::kNoReply);
}

TEST(LinkAllData, ProgressPercentages) {
  // Percentages are rounded to the nearest: 40 bytes are 0.49 and give 0, 41 are 0.5002 and give
  // 1. That is why 100 shows from 8156 bytes on, before the transfer is over.
  const std::pair<uint16_t, int> table[] = {{0, 0},     {1, 0},     {40, 0},    {41, 1},     {4097, 50}, {4098, 50},
                                            {4099, 50}, {4140, 51}, {8155, 99}, {8156, 100}, {8195, 100}};
  for (const auto& [count, pct] : table) EXPECT_EQ(progressPercent(count), pct) << count;
}

TEST(LinkAllData, ArrivalsOfAnySizeGiveTheSameFile) {
  Bytes stream = {0xF1};
  const Bytes data = junk(8195);
  stream.insert(stream.end(), data.begin(), data.end());
  // With 1 the start marker arrives alone, with 2048 the last arrival holds four bytes, and the
  // last size brings everything at once.
  for (const std::size_t chunk : {std::size_t(1), std::size_t(7), std::size_t(2048), stream.size()}) {
    Stream r(cmd::kAllData);
    for (std::size_t i = 0; i < stream.size(); i += chunk) r.feed(stream, i, std::min(stream.size(), i + chunk));
    EXPECT_EQ(r.ev.written, data) << chunk;
    EXPECT_EQ(r.ev.done, 1);
  }
}

TEST(LinkDownloads, AFailedWriteEndsTheTransfer) {
  for (const uint8_t code : {cmd::kLastSeries, cmd::kAllData}) {
    Stream r(code);
    r.ev.failWrites = true;
    // One arrival serves both commands: 0xF0 starts the last series and leaves three data bytes,
    // while the whole memory starts at 0xF1 and leaves two.
    r.feed({0xF0, 0xF1, 0x01, 0x02});
    EXPECT_EQ(r.ev.writeFailed, 1);
    EXPECT_EQ(r.ev.done, 0);
    EXPECT_FALSE(r.p.transferActive());
    EXPECT_EQ(r.p.pendingCommand(), cmd::kNoReply);
  }
}

}  // namespace
}  // namespace rad::link::test
