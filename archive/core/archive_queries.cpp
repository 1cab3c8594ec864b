#include "archive/core/archive.h"

#include <algorithm>
#include <map>

#include "archive/core/guarded.h"
#include "archive/core/lookups.h"
#include "archive/core/stored_rows.h"
#include "measurement/time_code.h"

namespace rad::archive {

using namespace rad::measurement;

namespace {

constexpr const char* kMeasurementColumns =
    "m.id, m.instrument, m.sensitivity, m.series, m.series_index, m.start_code, m.end_code, m.start_s, m.end_s, "
    "m.exposure_s, m.activity, m.flags";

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

void Archive::eachMeasurement(uint16_t instrument, std::optional<int64_t> fromCode, std::optional<int64_t> toCode,
                              const std::function<void(const StoredMeasurement&)>& each) {
  guarded(*db_, [&] {
    Statement& s = db_->prepare(kPeriodQuery);
    s.bind(1, instrument);
    s.bind(2, fromCode.value_or(INT64_MIN));
    s.bind(3, toCode.value_or(INT64_MAX));
    StoredMeasurement m;
    while (s.step()) {
      m.id = s.integer(0);
      m.row = rowFrom(s, 1);
      m.fileId = s.integer(12);
      m.sources = 1 + s.integer(13);
      m.conflict = s.integer(14) != 0;
      each(m);
    }
    return 0;
  });
}

void Archive::eachMeasurementAfter(uint16_t instrument, int64_t afterId,
                                   const std::function<void(const StoredMeasurement&)>& each) {
  guarded(*db_, [&] {
    Statement& s = db_->prepare(std::string("SELECT ") + kMeasurementColumns +
                                ", m.file_id FROM measurement m WHERE m.instrument = ? AND m.id > ?"
                                " ORDER BY m.start_code, m.id");
    s.bind(1, instrument);
    s.bind(2, afterId);
    StoredMeasurement m;
    while (s.step()) {
      m.id = s.integer(0);
      m.row = rowFrom(s, 1);
      m.fileId = s.integer(12);
      each(m);
    }
    return 0;
  });
}

std::optional<StoredMeasurement> Archive::lastMeasured(uint16_t instrument) {
  return guarded(*db_, [&]() -> std::optional<StoredMeasurement> {
    Statement& s = db_->prepare(std::string("SELECT ") + kMeasurementColumns +
                                ", m.file_id FROM measurement m WHERE m.instrument = ? AND m.end_s IS NOT NULL"
                                " AND m.activity >= 0 ORDER BY m.end_s DESC, m.id DESC LIMIT 1");
    s.bind(1, instrument);
    if (!s.step()) return std::nullopt;
    StoredMeasurement m;
    m.id = s.integer(0);
    m.row = rowFrom(s, 1);
    m.fileId = s.integer(12);
    return m;
  });
}

bool Archive::knowsInstrument(uint16_t instrument) {
  return guarded(*db_, [&] {
    // An archive of version 1 kept no download attempts.
    Statement& s = db_->prepare(
        std::string("SELECT CASE WHEN EXISTS (SELECT 1 FROM measurement WHERE instrument = ?) THEN 1"
                    " WHEN EXISTS (SELECT 1 FROM archive_file WHERE instrument = ?) THEN 1") +
        (version_ >= 2 ? " WHEN EXISTS (SELECT 1 FROM download_attempt WHERE instrument = ?) THEN 1" : "") +
        " ELSE 0 END");
    for (int at = 1; at <= (version_ >= 2 ? 3 : 2); ++at) s.bind(at, instrument);
    return s.step() && s.integer(0) != 0;
  });
}

int64_t Archive::measurementCount(uint16_t instrument, std::optional<int64_t> fromCode, std::optional<int64_t> toCode) {
  return guarded(*db_, [&] {
    Statement& s =
        db_->prepare("SELECT count(*) FROM measurement WHERE instrument = ? AND start_code >= ? AND start_code < ?");
    s.bind(1, instrument);
    s.bind(2, fromCode.value_or(INT64_MIN));
    s.bind(3, toCode.value_or(INT64_MAX));
    return s.step() ? s.integer(0) : 0;
  });
}

std::vector<StoredMeasurement> Archive::measurements(uint16_t instrument, std::optional<int64_t> fromCode,
                                                     std::optional<int64_t> toCode) {
  std::vector<StoredMeasurement> out;
  eachMeasurement(instrument, fromCode, toCode, [&](const StoredMeasurement& m) { out.push_back(m); });
  return out;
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
  std::optional<MeasurementRow> prev;  // the measurement that reached furthest so far
  eachMeasurement(instrument, std::nullopt, std::nullopt, [&](const StoredMeasurement& s) {
    const MeasurementRow& m = s.row;
    if (!m.endS) return;
    if (prev) {
      Gap g;
      g.fromCode = prev->endCode;
      g.toCode = secondsCode(*m.startS);
      g.seconds = *m.startS - *prev->endS;
      g.seriesEnds = prev->series != m.series;
      g.seriesBefore = prev->series;
      g.seriesAfter = m.series;
      if (g.seconds > longerThanS || g.seriesEnds) out.push_back(g);
    }
    if (!prev || *m.endS >= *prev->endS) prev = m;
  });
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
      f.provenance = provenanceFrom(s, 5);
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
