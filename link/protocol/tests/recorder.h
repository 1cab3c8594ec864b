#pragma once
// Records what the decoder asks of its owner.
#include <string>
#include <utility>
#include <vector>

#include "protocol.h"

namespace rad::link::testing {

struct Recorder : ProtocolEvents {
  std::vector<std::pair<Field, std::string>> shown;
  std::vector<uint8_t> written;
  int writeFailed = 0, noData = 0, done = 0;
  bool failWrites = false;

  void showField(Field f, const std::string& s) override { shown.emplace_back(f, s); }
  bool writeData(const uint8_t* d, std::size_t n) override {
    if (failWrites) return false;
    written.insert(written.end(), d, d + n);
    return true;
  }
  void dataWriteFailed() override { ++writeFailed; }
  void noDataToDownload() override { ++noData; }
  void transferDone() override { ++done; }

  // Last text shown in a field; "<none>" when never shown.
  std::string last(Field f) const {
    for (auto it = shown.rbegin(); it != shown.rend(); ++it)
      if (it->first == f) return it->second;
    return "<none>";
  }
  int count(Field f) const {
    int n = 0;
    for (const auto& s : shown) n += s.first == f;
    return n;
  }
};

inline void feed(Protocol& p, const std::string& bytes, const LocalTime& now, ProtocolEvents& ev) {
  p.decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), now, ev);
}

inline LocalTime clockReading(int h, int m, int s, int y = 2024, int mo = 6, int d = 15) {
  LocalTime t;
  t.year = y; t.month = mo; t.day = d; t.hour = h; t.minute = m; t.second = s;
  return t;
}

}  // namespace rad::link::testing
