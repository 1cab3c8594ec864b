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

  void Show(Field f, const std::string& s) override { shown.emplace_back(f, s); }
  bool WriteData(const uint8_t* d, std::size_t n) override {
    if (failWrites) return false;
    written.insert(written.end(), d, d + n);
    return true;
  }
  void WriteFailed() override { ++writeFailed; }
  void NoData() override { ++noData; }
  void TransferDone() override { ++done; }

  // Last text shown in a field; "<none>" when never shown.
  std::string Last(Field f) const {
    for (auto it = shown.rbegin(); it != shown.rend(); ++it)
      if (it->first == f) return it->second;
    return "<none>";
  }
  int Count(Field f) const {
    int n = 0;
    for (const auto& s : shown) n += s.first == f;
    return n;
  }
};

inline void Feed(Protocol& p, const std::string& bytes, const LocalTime& now, ProtocolEvents& ev) {
  p.Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), now, ev);
}

inline LocalTime Clock(int h, int m, int s, int y = 2024, int mo = 6, int d = 15) {
  LocalTime t;
  t.year = y; t.month = mo; t.day = d; t.hour = h; t.minute = m; t.second = s;
  return t;
}

}  // namespace rad::link::testing
