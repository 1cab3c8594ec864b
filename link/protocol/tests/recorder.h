/*
 * Test support that turns the decoder's callbacks into plain data to compare afterwards. A test
 * hands reply bytes and a made-up clock time to feed, which runs the decoder with the recorder as
 * its event sink. Readings go into one ordered list, while progress, written bytes and transfer
 * outcomes have fields of their own. The list, bytes and counters build up over calls, so a
 * recorder used for several replies holds them all.
 */
#pragma once
// Records what the decoder reports to its owner.
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "link/protocol/protocol.h"

namespace rad::link::protocol {
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Reading.
inline void PrintTo(const protocol::Reading& r, std::ostream* os) {
  *os << '"' << r.text << '"';
  if (r.value) *os << '=' << *r.value;
}
}  // namespace rad::link::protocol

namespace rad::link::test {

// What a reply was read as: one entry per event, in order.
enum class Read { Presence, Number, Sensitivity, Date, Time, LastActivity, MeanActivity };

struct Recorder : protocol::ProtocolEvents {
  std::vector<std::pair<Read, std::vector<protocol::Reading>>> read;
  // Stays -1 until the first report, so a reported 0 percent can be told from no report.
  int progress = -1;
  std::vector<uint8_t> written;
  int writeFailed = 0, noData = 0, done = 0;
  // Set by a test to make writeData refuse a block and keep none of it.
  bool failWrites = false;

  void presenceAnswered() override { read.push_back({Read::Presence, {}}); }
  void numberRead(const protocol::Reading& r) override { read.push_back({Read::Number, {r}}); }
  void sensitivityRead(const protocol::Reading& r) override { read.push_back({Read::Sensitivity, {r}}); }
  void dateRead(const protocol::Reading& y, const protocol::Reading& m, const protocol::Reading& d) override {
    read.push_back({Read::Date, {y, m, d}});
  }
  void timeRead(const protocol::Reading& h, const protocol::Reading& m, const protocol::Reading& s) override {
    read.push_back({Read::Time, {h, m, s}});
  }
  void activityRead(bool mean, const protocol::Reading& r) override {
    read.push_back({mean ? Read::MeanActivity : Read::LastActivity, {r}});
  }
  void downloadProgress(int percent) override { progress = percent; }
  bool writeData(const uint8_t* d, std::size_t n) override {
    if (failWrites) return false;
    written.insert(written.end(), d, d + n);
    return true;
  }
  void dataWriteFailed() override { ++writeFailed; }
  void noDataToDownload() override { ++noData; }
  void transferDone() override { ++done; }

  // The readings of the last event of a kind; empty when there was none.
  std::vector<protocol::Reading> last(Read kind) const {
    // Searching from the back makes the newest event of the kind win.
    for (auto it = read.rbegin(); it != read.rend(); ++it)
      if (it->first == kind) return it->second;
    return {};
  }
  // Their texts joined by '|'.
  std::string lastText(Read kind) const {
    std::string out;
    // The separator is added only once out holds text: 24, 06 and 15 give 24|06|15.
    for (const protocol::Reading& r : last(kind)) out += (out.empty() ? "" : "|") + r.text;
    return out;
  }
  int count(Read kind) const {
    int n = 0;
    for (const auto& e : read) n += e.first == kind;
    return n;
  }
};

inline void feed(protocol::Protocol& p, const std::string& bytes, const protocol::LocalTime& now,
                 protocol::ProtocolEvents& ev) {
  // The length comes from the string object, so zero bytes inside it reach the decoder too.
  p.decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), now, ev);
}

inline protocol::LocalTime clockReading(int h, int m, int s, int y = 2024, int mo = 6, int d = 15) {
  protocol::LocalTime t;
  t.year = y;
  t.month = mo;
  t.day = d;
  t.hour = h;
  t.minute = m;
  t.second = s;
  return t;
}

}  // namespace rad::link::test
