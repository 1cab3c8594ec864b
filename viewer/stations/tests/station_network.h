#pragma once
// A network of 20 instruments in an archive, as a central archive holds them after a
// month of downloads: most measure and answer as they should, the others each show
// one thing an operator must see (a high level, a silent station, an idle instrument,
// failed and incomplete downloads, a clock off or drifting, a conflict, a gap, one
// with no measurements at all, one long gone). Every time counts back from `now`, so
// the window's clock sees the figures the fixture meant.
#include <time.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/core/archive.h"
#include "measurement/calendar.h"
#include "measurement/rad_writer.h"
#include "programs/radgen/sample_set.h"

namespace rad::viewer::stations::test {

inline constexpr uint16_t kFirstInstrument = 2101;
inline constexpr uint16_t kNetworkSensitivity = 2500;  // about hourly at 100 Bq/m3
inline constexpr int kNetworkInstruments = 20;

// What sets an instrument apart; Normal ones differ only in their level.
enum class Trouble {
  Normal,
  HighLevel,
  Silent,
  Idle,
  Failing,
  Incomplete,
  ClockOff,
  ClockDrift,
  Conflict,
  Gap,
  Empty,
  Gone
};

struct NetworkInstrument {
  uint16_t number = 0;
  Trouble trouble = Trouble::Normal;
  int activity = 100;  // the mean, Bq/m3
};

inline std::vector<NetworkInstrument> networkInstruments() {
  const std::array<Trouble, kNetworkInstruments> troubles = {
      Trouble::Normal,     Trouble::HighLevel,  Trouble::Normal,   Trouble::Silent, Trouble::Normal,
      Trouble::Idle,       Trouble::Normal,     Trouble::Failing,  Trouble::Normal, Trouble::ClockOff,
      Trouble::Normal,     Trouble::ClockDrift, Trouble::Conflict, Trouble::Normal, Trouble::Gap,
      Trouble::Incomplete, Trouble::Normal,     Trouble::Empty,    Trouble::Normal, Trouble::Gone};
  std::vector<NetworkInstrument> out;
  for (int i = 0; i < kNetworkInstruments; ++i) {
    const Trouble t = troubles[static_cast<std::size_t>(i)];
    out.push_back({static_cast<uint16_t>(kFirstInstrument + i), t, t == Trouble::HighLevel ? 600 : 40 + 4 * i});
  }
  return out;
}

// Unix seconds of 2000-01-01 00:00:00, where the instrument's calendar starts.
inline constexpr int64_t kUnixAt2000 = 946'684'800;

// The instrument's clock keeps the computer's local time, as the link program sets it.
inline int64_t instrumentSeconds(int64_t unix) {
  const time_t t = static_cast<time_t>(unix);
  tm local{};
  localtime_r(&t, &local);
  return unix + local.tm_gmtoff - kUnixAt2000;
}

// One download's file: the series' measurements from `from`, none ending after `to`
// (Unix seconds); `end` gets the end of its last.
inline std::string networkFile(uint16_t instrument, uint16_t series, int64_t from, int64_t to, int activity,
                               uint64_t seed, int64_t& end, int64_t shiftS = 0) {
  rad::programs::radgen::Rng rng(seed);
  const int64_t zone = instrumentSeconds(from) - from;
  std::vector<int64_t> stamps{from + zone};
  for (;;) {
    const std::vector<int64_t> next = rad::programs::radgen::simulateSeries(
        rad::measurement::fromSeconds(stamps.back()), 1, activity, kNetworkSensitivity, rng);
    if (next.back() > to + zone) break;
    stamps.push_back(next.back());
  }
  end = stamps.back() - zone;
  for (int64_t& s : stamps) s += shiftS;
  rad::measurement::RadWriter w(instrument, kNetworkSensitivity);
  rad::programs::radgen::writeSeries(w, series, stamps);
  return {w.bytes().begin(), w.bytes().end()};
}

// The 20 instruments' last 35 days up to `now` (Unix seconds): a download a day, each
// bringing the day's series, its attempt kept with the clock's offset.
inline void addStationNetwork(rad::archive::Archive& archive, int64_t now) {
  using rad::archive::DownloadAttempt;
  using Result = DownloadAttempt::Result;
  constexpr int64_t kDay = 86400;
  constexpr int kDays = 35;
  for (const NetworkInstrument& n : networkInstruments()) {
    const std::string port = "/dev/ttyUSB" + std::to_string(n.number % 100);
    const auto attempt = [&](int64_t at, Result result, int exitStatus, std::optional<int64_t> offset,
                             std::string sha = {}) {
      DownloadAttempt a;
      a.attemptedAt = at;
      a.port = port;
      a.instrument = n.number;
      a.result = result;
      a.exitStatus = exitStatus;
      a.clockOffsetS = offset;
      a.sha256 = std::move(sha);
      archive.recordAttempt(a);
    };
    if (n.trouble == Trouble::Empty) {  // new, known from its attempts alone: nothing measured yet
      for (int k = 2; k >= 1; --k) attempt(now - k * 3 * 3600, Result::NothingNew, 0, 1);
      continue;
    }
    // The day the instrument stopped being read (silent, gone) or measuring (idle).
    int lastDay = kDays;
    if (n.trouble == Trouble::Silent || n.trouble == Trouble::Idle) lastDay = kDays - 3;
    const int64_t shiftBack = n.trouble == Trouble::Gone ? 200 * kDay : 0;
    const int64_t start = now - shiftBack - kDays * kDay;
    int64_t from = start;  // each day's series goes on where the day before ended
    int64_t conflictFrom = 0;
    for (int d = 0; d < lastDay; ++d) {
      const int64_t to = start + (d + 1) * kDay - 1800;
      const int64_t at = to + 600;  // the download, a few minutes after the day's last measurement
      if (n.trouble == Trouble::Gap && d >= kDays - 10 && d < kDays - 8) {
        attempt(at, Result::NothingNew, 0, 1);  // the instrument stood still two days
        from = to;
        continue;
      }
      const bool failing = n.trouble == Trouble::Failing && d >= kDays - 4;
      const bool incomplete = n.trouble == Trouble::Incomplete && d >= kDays - 3;
      int64_t offset = 1 + d % 2;
      if (n.trouble == Trouble::ClockOff) offset = d >= kDays - 1 ? 240 : 2;
      if (n.trouble == Trouble::ClockDrift) offset = 4 * d;  // 4 s/day, never set
      if (d == kDays - 1) conflictFrom = from;
      int64_t end = 0;
      const std::string bytes = networkFile(n.number, static_cast<uint16_t>(100 + d), from, to, n.activity,
                                            uint64_t{n.number} * 1000 + static_cast<uint64_t>(d), end);
      from = end;
      if (failing) {
        attempt(at, Result::Failed, 4, std::nullopt);
        continue;
      }
      rad::archive::Provenance p;
      p.origin = rad::archive::Provenance::Origin::Download;
      p.port = port;
      p.computerTime = at;
      p.clockOffsetS = offset;
      p.incomplete = incomplete;
      const rad::archive::AddResult added =
          archive.addFile(bytes, "oris-" + std::to_string(n.number) + "-" + std::to_string(d) + ".rad", p, at);
      attempt(at, incomplete ? Result::Incomplete : Result::NewData, 0, offset, added.sha256);
    }
    if (n.trouble == Trouble::Idle)  // read on time, but nothing new since
      for (int k = 2; k >= 0; --k) attempt(now - k * kDay - 3600, Result::NothingNew, 0, 2);
    if (n.trouble == Trouble::Conflict) {
      // Yesterday's download read again by a computer whose clock was half an hour off.
      int64_t end = 0;
      const std::string odd = networkFile(n.number, 100 + kDays - 1, conflictFrom, start + kDays * kDay - 1800,
                                          n.activity, uint64_t{n.number} * 1000 + kDays - 1, end, 1800);
      rad::archive::Provenance p;
      p.origin = rad::archive::Provenance::Origin::Download;
      p.port = port;
      p.computerTime = now - 1200;
      p.clockOffsetS = -1800;
      const rad::archive::AddResult added = archive.addFile(odd, "oris-odd.rad", p, now - 1200);
      attempt(now - 1200, Result::NewData, 0, -1800, added.sha256);
    }
  }
}

}  // namespace rad::viewer::stations::test
