// The two download receivers over any byte stream cut into arrivals anywhere.
// Input: [kind][split][stream...]; kind's low bit picks the download that runs first
// (the other runs after it on the same receiver), split seeds the arrival sizes
// (0: the whole stream in one arrival).
#include <algorithm>
#include <cstdint>
#include <vector>

#include "link/protocol/download.h"
#include "tests/fuzz/check.h"

using namespace rad::link::protocol;

namespace {

struct Result {
  std::vector<uint8_t> file;
  ReceiveOutcome::End end = ReceiveOutcome::End::Running;
};

// What the file must hold after the whole stream, straight from the rules of each stream.
Result expectedFile(DownloadKind kind, const std::vector<uint8_t>& stream) {
  Result r;
  std::size_t i = 0;
  if (kind == DownloadKind::AllData) {
    while (i < stream.size() && stream[i] != kAllDataStart) ++i;
    if (i == stream.size()) return r;
    const std::size_t take = std::min<std::size_t>(kWholeMemoryBytes, stream.size() - i - 1);
    r.file.assign(stream.begin() + static_cast<std::ptrdiff_t>(i + 1),
                  stream.begin() + static_cast<std::ptrdiff_t>(i + 1 + take));
    if (take == kWholeMemoryBytes) r.end = ReceiveOutcome::End::Finished;
    return r;
  }
  while (i < stream.size() && stream[i] != kLastSeriesStart && stream[i] != kBlockEnd && stream[i] != kNoDataMark) ++i;
  if (i == stream.size()) return r;
  if (stream[i] == kNoDataMark) {
    r.end = ReceiveOutcome::End::NoData;
    return r;
  }
  if (stream[i] == kBlockEnd) {
    r.file.push_back(kBlockEnd);
    r.end = ReceiveOutcome::End::Finished;
    return r;
  }
  // The file is 4 header bytes (number, sensitivity), the block's series word and year
  // byte, then records of 5 bytes; a block can end only in byte 0 or 1 of a record, so
  // 0xF8 anywhere else is data. Walked byte by byte here rather than computed.
  int headerLeft = 4 + 3;
  int recordByte = 0;
  for (std::size_t j = i + 1; j < stream.size(); ++j) {
    r.file.push_back(stream[j]);
    bool canEnd = false;
    if (headerLeft > 0) {
      --headerLeft;
    } else {
      canEnd = recordByte == 0 || recordByte == 1;
      recordByte = (recordByte + 1) % 5;
    }
    if (stream[j] == kBlockEnd && canEnd) {
      r.end = ReceiveOutcome::End::Finished;
      break;
    }
    if (r.file.size() == kLastSeriesLimit) {  // no end within what a file is read of
      r.end = ReceiveOutcome::End::TooLong;
      break;
    }
  }
  return r;
}

Result receive(DownloadReceiver& receiver, DownloadKind kind, const std::vector<uint8_t>& stream, uint8_t split) {
  Result r;
  receiver.start(kind);
  FUZZ_CHECK(!receiver.transferActive() && receiver.transferCount() == 0);
  uint32_t rng = split * 2654435761u + 1;
  int lastProgress = -1;
  std::size_t at = 0;
  while (at < stream.size()) {
    std::size_t n = stream.size() - at;
    if (split != 0) {
      rng ^= rng << 13, rng ^= rng >> 17, rng ^= rng << 5;
      n = std::min<std::size_t>(n, 1 + rng % (8u * split));
    }
    const std::size_t before = r.file.size();
    const ReceiveOutcome o = receiver.feed(stream.data() + at, n, r.file);
    at += n;
    const std::size_t wrote = r.file.size() - before;
    FUZZ_CHECK(wrote <= n);
    if (kind == DownloadKind::AllData) {
      FUZZ_CHECK(r.file.size() <= kWholeMemoryBytes);
      FUZZ_CHECK(receiver.transferCount() == r.file.size());
      FUZZ_CHECK(o.end != ReceiveOutcome::End::NoData);
      // A progress figure follows every arrival that wrote data, and only those.
      FUZZ_CHECK((o.progress >= 0) == (wrote > 0));
      if (wrote > 0) {
        FUZZ_CHECK(o.progress <= 100 && o.progress >= lastProgress);
        FUZZ_CHECK(o.progress == progressPercent(static_cast<uint16_t>(r.file.size())));
        lastProgress = o.progress;
      }
      if (o.end == ReceiveOutcome::End::Finished) FUZZ_CHECK(r.file.size() == kWholeMemoryBytes && o.progress == 100);
    } else {
      FUZZ_CHECK(o.progress == -1);
      if (o.end == ReceiveOutcome::End::NoData) FUZZ_CHECK(r.file.empty());
      if (o.end == ReceiveOutcome::End::Finished) FUZZ_CHECK(!r.file.empty() && r.file.back() == kBlockEnd);
      FUZZ_CHECK(r.file.size() <= kLastSeriesLimit);
      if (o.end == ReceiveOutcome::End::TooLong) FUZZ_CHECK(r.file.size() == kLastSeriesLimit);
    }
    if (o.end != ReceiveOutcome::End::Running) {
      FUZZ_CHECK(!receiver.transferActive());
      r.end = o.end;
      break;  // the caller discards what follows
    }
    // Nothing is written until the start marker has come.
    if (!receiver.transferActive()) FUZZ_CHECK(r.file.empty());
  }
  return r;
}

void run(DownloadReceiver& receiver, DownloadKind kind, const std::vector<uint8_t>& stream, uint8_t split) {
  const Result got = receive(receiver, kind, stream, split);
  const Result want = expectedFile(kind, stream);
  FUZZ_CHECK(got.end == want.end);
  FUZZ_CHECK(got.file == want.file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const DownloadKind first = data[0] & 1 ? DownloadKind::AllData : DownloadKind::LastSeries;
  const DownloadKind second = first == DownloadKind::AllData ? DownloadKind::LastSeries : DownloadKind::AllData;
  const std::vector<uint8_t> stream(data + 2, data + size);
  // One receiver for both, as the link keeps one: a new start must forget the last download.
  DownloadReceiver receiver;
  run(receiver, first, stream, data[1]);
  run(receiver, second, stream, data[1]);
  run(receiver, first, stream, 0);
  return 0;
}
