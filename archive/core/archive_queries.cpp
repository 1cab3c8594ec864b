#include "archive/core/archive.h"

#include <algorithm>
#include <map>

#include "archive/core/guarded.h"
#include "measurement/time_code.h"

namespace rad::archive {

using namespace rad::measurement;

namespace {

constexpr const char* kMeasurementColumns =
    "m.id, m.instrument, m.sensitivity, m.series, m.series_index, m.start_code, m.end_code, m.start_s, m.end_s, "
    "m.exposure_s, m.activity, m.flags";

MeasurementRow rowFrom(Statement& s, int c) {
  MeasurementRow m;
  m.instrument = static_cast<uint16_t>(s.integer(c));
  m.sensitivity = static_cast<uint16_t>(s.integer(c + 1));
  m.series = static_cast<uint16_t>(s.integer(c + 2));
  m.seriesIndex = static_cast<uint16_t>(s.integer(c + 3));
  m.startCode = s.integer(c + 4);
  m.endCode = s.integer(c + 5);
  m.startS = s.optInteger(c + 6);
  m.endS = s.optInteger(c + 7);
  m.exposureS = s.integer(c + 8);
  m.activity = s.integer(c + 9);
  m.flags = static_cast<uint32_t>(s.integer(c + 10));
  return m;
}

}  // namespace

std::vector<InstrumentSummary> Archive::instruments() {
  return guarded(*db_, [&] {
    std::map<uint16_t, InstrumentSummary> by;
    Statement& s = db_->prepare(
        "SELECT instrument, count(*), min(start_code), max(end_code) FROM measurement GROUP BY instrument");
    while (s.step()) {
      InstrumentSummary& i = by[static_cast<uint16_t>(s.integer(0))];
      i.instrument = static_cast<uint16_t>(s.integer(0));
      i.measurements = s.integer(1);
      i.firstCode = s.integer(2);
      i.lastCode = s.integer(3);
    }
    Statement& f =
        db_->prepare("SELECT instrument, count(*) FROM archive_file WHERE instrument IS NOT NULL GROUP BY instrument");
    while (f.step()) {
      InstrumentSummary& i = by[static_cast<uint16_t>(f.integer(0))];
      i.instrument = static_cast<uint16_t>(f.integer(0));
      i.files = f.integer(1);
    }
    Statement& c = db_->prepare(
        "SELECT m.instrument, count(*) FROM measurement_conflict c JOIN measurement m ON m.id = c.new_id"
        " GROUP BY m.instrument");
    while (c.step()) by[static_cast<uint16_t>(c.integer(0))].conflicts = c.integer(1);
    std::vector<InstrumentSummary> out;
    for (auto& [k, v] : by) out.push_back(v);
    return out;
  });
}

std::optional<InstrumentSummary> Archive::instrumentSpan(uint16_t instrument) {
  return guarded(*db_, [&]() -> std::optional<InstrumentSummary> {
    Statement& s =
        db_->prepare("SELECT count(*), min(start_code), max(end_code) FROM measurement WHERE instrument = ?");
    s.bind(1, instrument);
    if (!s.step() || s.integer(0) == 0) return std::nullopt;
    InstrumentSummary i;
    i.instrument = instrument;
    i.measurements = s.integer(0);
    i.firstCode = s.integer(1);
    i.lastCode = s.integer(2);
    return i;
  });
}

std::vector<StoredMeasurement> Archive::measurements(uint16_t instrument, std::optional<int64_t> fromCode,
                                                     std::optional<int64_t> toCode) {
  return guarded(*db_, [&] {
    std::vector<StoredMeasurement> out;
    const int64_t from = fromCode.value_or(INT64_MIN), to = toCode.value_or(INT64_MAX);
    std::vector<std::pair<int64_t, std::size_t>> byId;  // sorted once, searched for the few with more to say
    {
      Statement& s = db_->prepare(
          std::string("SELECT ") + kMeasurementColumns +
          ", m.file_id FROM measurement m WHERE m.instrument = ? AND m.start_code >= ? AND m.start_code < ?"
          " ORDER BY m.start_code, m.end_code, m.activity");
      s.bind(1, instrument);
      s.bind(2, from);
      s.bind(3, to);
      while (s.step()) {
        StoredMeasurement& m = out.emplace_back();
        m.id = s.integer(0);
        m.row = rowFrom(s, 1);
        m.fileId = s.integer(12);
        m.sources = 1;
        byId.emplace_back(m.id, out.size() - 1);
      }
    }
    std::sort(byId.begin(), byId.end());
    auto at = [&](int64_t id) -> StoredMeasurement* {
      const auto it = std::lower_bound(byId.begin(), byId.end(), std::pair<int64_t, std::size_t>(id, 0));
      return it != byId.end() && it->first == id ? &out[it->second] : nullptr;
    };
    // Later sources and conflicts in two passes of their own: cheaper than asking
    // for them row by row.
    Statement& x = db_->prepare(
        "SELECT x.measurement_id, count(*) FROM measurement m JOIN measurement_source x ON x.measurement_id = m.id"
        " WHERE m.instrument = ? AND m.start_code >= ? AND m.start_code < ? GROUP BY x.measurement_id");
    x.bind(1, instrument);
    x.bind(2, from);
    x.bind(3, to);
    while (x.step())
      if (StoredMeasurement* m = at(x.integer(0))) m->sources += x.integer(1);
    Statement& c = db_->prepare(
        "SELECT c.existing_id, c.new_id FROM measurement_conflict c JOIN measurement n ON n.id = c.new_id"
        " WHERE n.instrument = ?");
    c.bind(1, instrument);
    while (c.step())
      for (int col : {0, 1})
        if (StoredMeasurement* m = at(c.integer(col))) m->conflict = true;
    return out;
  });
}

std::map<int64_t, std::string> Archive::sourceNames(uint16_t instrument, std::optional<int64_t> fromCode,
                                                    std::optional<int64_t> toCode) {
  return guarded(*db_, [&] {
    std::map<int64_t, std::string> out;
    Statement& s = db_->prepare(
        "SELECT f.id, f.name FROM archive_file f WHERE f.id IN (SELECT DISTINCT m.file_id FROM measurement m"
        " WHERE m.instrument = ? AND m.start_code >= ? AND m.start_code < ?)");
    s.bind(1, instrument);
    s.bind(2, fromCode.value_or(INT64_MIN));
    s.bind(3, toCode.value_or(INT64_MAX));
    while (s.step()) out.emplace(s.integer(0), s.text(1));
    return out;
  });
}

std::vector<Gap> Archive::gaps(uint16_t instrument, int64_t longerThanS) {
  std::vector<Gap> out;
  const std::vector<StoredMeasurement> all = measurements(instrument, std::nullopt, std::nullopt);
  const StoredMeasurement* prev = nullptr;
  for (const StoredMeasurement& m : all) {
    if (!m.row.endS) continue;
    if (prev) {
      Gap g;
      g.fromCode = prev->row.endCode;
      g.toCode = secondsCode(*m.row.startS);
      g.seconds = *m.row.startS - *prev->row.endS;
      g.seriesEnds = prev->row.series != m.row.series;
      g.seriesBefore = prev->row.series;
      g.seriesAfter = m.row.series;
      if (g.seconds > longerThanS || g.seriesEnds) out.push_back(g);
    }
    if (!prev || *m.row.endS >= *prev->row.endS) prev = &m;
  }
  return out;
}

std::vector<FileInfo> Archive::files(std::optional<uint16_t> instrument) {
  return guarded(*db_, [&] {
    std::map<int64_t, int64_t> sourced;
    Statement& a = db_->prepare("SELECT file_id, count(*) FROM measurement GROUP BY file_id");
    while (a.step()) sourced[a.integer(0)] += a.integer(1);
    Statement& b = db_->prepare("SELECT file_id, count(*) FROM measurement_source GROUP BY file_id");
    while (b.step()) sourced[b.integer(0)] += b.integer(1);
    std::vector<FileInfo> out;
    // An archive of version 1, read as it is, knows no station or receipt.
    Statement& s = db_->prepare(
        std::string("SELECT id, sha256, size, name, added_at, origin, port, computer_time, clock_offset_s, incomplete,"
                    " instrument, ") +
        (version_ >= 2 ? "station, received_at" : "NULL, NULL") +
        " FROM archive_file WHERE ? < 0 OR instrument = ? ORDER BY id");
    s.bind(1, instrument ? int64_t{*instrument} : -1);
    s.bind(2, instrument ? int64_t{*instrument} : -1);
    while (s.step()) {
      FileInfo f;
      f.id = s.integer(0);
      f.sha256 = s.text(1);
      f.size = s.integer(2);
      f.name = s.text(3);
      f.addedAt = s.integer(4);
      f.provenance.origin = s.text(5) == "download" ? Provenance::Origin::Download : Provenance::Origin::Manual;
      f.provenance.port = s.text(6);
      f.provenance.computerTime = s.optInteger(7);
      f.provenance.clockOffsetS = s.optInteger(8);
      f.provenance.incomplete = s.integer(9) != 0;
      if (!s.isNull(10)) f.instrument = static_cast<uint16_t>(s.integer(10));
      if (!s.isNull(11)) f.station = s.text(11);
      f.receivedAt = s.optInteger(12);
      f.measurements = sourced[f.id];
      out.push_back(f);
    }
    return out;
  });
}

std::optional<std::string> Archive::fileBytes(int64_t id) {
  return guarded(*db_, [&]() -> std::optional<std::string> {
    Statement& s = db_->prepare("SELECT bytes FROM archive_file WHERE id = ?");
    s.bind(1, id);
    if (!s.step()) return std::nullopt;
    return s.blob(0);
  });
}

std::vector<Conflict> Archive::conflicts(std::optional<uint16_t> instrument) {
  return guarded(*db_, [&] {
    std::vector<Conflict> out;
    Statement& s = db_->prepare(
        "SELECT c.existing_id, c.new_id, n.instrument, e.start_code, e.end_code, e.activity, n.start_code,"
        " n.end_code, n.activity FROM measurement_conflict c JOIN measurement e ON e.id = c.existing_id"
        " JOIN measurement n ON n.id = c.new_id WHERE ? < 0 OR n.instrument = ? ORDER BY c.new_id, c.existing_id");
    s.bind(1, instrument ? int64_t{*instrument} : -1);
    s.bind(2, instrument ? int64_t{*instrument} : -1);
    while (s.step())
      out.push_back({s.integer(0), s.integer(1), static_cast<uint16_t>(s.integer(2)), s.integer(3), s.integer(4),
                     s.integer(5), s.integer(6), s.integer(7), s.integer(8)});
    return out;
  });
}

}  // namespace rad::archive
