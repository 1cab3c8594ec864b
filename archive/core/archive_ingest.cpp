#include "archive/core/archive.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "archive/core/derivation.h"
#include "archive/core/guarded.h"
#include "archive/core/lookups.h"
#include "archive/core/stored_rows.h"
#include "files/printable_name.h"
#include "measurement/series_index.h"
#include "measurement/sha256.h"

namespace rad::archive {

using namespace rad::measurement;

namespace {

// A name kept as text: invalid UTF-8 (PostgreSQL refuses it) and control characters show as "?".
std::string textName(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size();) {
    const auto c = static_cast<unsigned char>(name[i]);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    bool ok = len > 0 && i + len <= name.size();
    for (std::size_t k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(name[i + k]) & 0xC0) == 0x80;
    if (ok && len == 2 && c < 0xC2) ok = false;  // overlong
    if (!ok) {
      out += '?';
      ++i;
      continue;
    }
    out.append(name.substr(i, len));
    i += len;
  }
  return files::printableName(out);
}

// What became of each row of a file: stored now, or already there (then the file
// is one more source of it).
struct Stored {
  bool isNew = false;
  int64_t id = 0;
};

constexpr const char* kInsertColumns =
    "instrument, sensitivity, series, series_index, start_code, end_code, start_s, end_s, exposure_s, activity,"
    " flags, file_id";

// SQLite runs in the process: one prepared statement a row costs no round trip.
std::vector<Stored> storeRowsOneByOne(Database& db, const std::vector<MeasurementRow>& rows, int64_t fileId) {
  static const std::string insert = std::string("INSERT INTO measurement (") + kInsertColumns +
                                    ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
                                    " ON CONFLICT (instrument, start_code, end_code, activity) DO NOTHING";
  std::vector<Stored> out(rows.size());
  Statement& ins = db.prepare(insert);
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const MeasurementRow& m = rows[k];
    ins.reset();
    ins.bind(1, m.instrument);
    ins.bind(2, m.sensitivity);
    ins.bind(3, m.series);
    ins.bind(4, m.seriesIndex);
    ins.bind(5, m.startCode);
    ins.bind(6, m.endCode);
    ins.bindOpt(7, m.startS);
    ins.bindOpt(8, m.endS);
    ins.bind(9, m.exposureS);
    ins.bind(10, m.activity);
    ins.bind(11, m.flags);
    ins.bind(12, fileId);
    ins.step();
    if (const int64_t id = ins.insertedId()) {
      out[k] = {true, id};
      continue;
    }
    Statement& find = db.prepare(
        "SELECT id, file_id FROM measurement WHERE instrument = ? AND start_code = ? AND end_code = ?"
        " AND activity = ?");
    find.bind(1, m.instrument);
    find.bind(2, m.startCode);
    find.bind(3, m.endCode);
    find.bind(4, m.activity);
    if (!find.step()) throw DbError(DbError::Kind::Other, "a measurement refused as a duplicate is not found");
    out[k] = {false, find.integer(0)};
    if (find.integer(1) == fileId) continue;  // the same measurement twice in one file
    Statement& src =
        db.prepare("INSERT INTO measurement_source (measurement_id, file_id) VALUES (?, ?) ON CONFLICT DO NOTHING");
    src.bind(1, out[k].id);
    src.bind(2, fileId);
    src.step();
  }
  return out;
}

// An array literal of PostgreSQL: {1,2,NULL}.
template <typename F>
std::string arrayOf(const std::vector<MeasurementRow>& rows, F&& value) {
  std::string out = "{";
  for (const MeasurementRow& m : rows) {
    if (out.size() > 1) out += ',';
    const std::optional<int64_t> v = value(m);
    out += v ? std::to_string(*v) : "NULL";
  }
  return out + "}";
}

// PostgreSQL is a round trip away: a file's rows go in three statements whatever
// their number.
std::vector<Stored> storeRowsAtOnce(Database& db, const std::vector<MeasurementRow>& rows, int64_t fileId) {
  std::vector<Stored> out(rows.size());
  const uint16_t instrument = rows.front().instrument;
  std::map<MeasurementKey, int64_t> fresh;
  {
    Statement& ins = db.prepare(
        std::string("INSERT INTO measurement (") + kInsertColumns +
        ") SELECT ?::int, ?::int, u.series, u.series_index, u.start_code, u.end_code, u.start_s, u.end_s, u.exposure_s,"
        " u.activity, u.flags, ?::bigint FROM unnest(?::int[], ?::int[], ?::bigint[], ?::bigint[], ?::bigint[],"
        " ?::bigint[], ?::bigint[], ?::bigint[], ?::int[]) AS u(series, series_index, start_code, end_code,"
        " start_s, end_s, exposure_s, activity, flags)"
        " ON CONFLICT (instrument, start_code, end_code, activity) DO NOTHING"
        " RETURNING id, start_code, end_code, activity");
    ins.bind(1, instrument);
    ins.bind(2, rows.front().sensitivity);
    ins.bind(3, fileId);
    ins.bindText(4, arrayOf(rows, [](const MeasurementRow& m) { return std::optional<int64_t>(m.series); }));
    ins.bindText(5, arrayOf(rows, [](const MeasurementRow& m) { return std::optional<int64_t>(m.seriesIndex); }));
    ins.bindText(6, arrayOf(rows, [](const MeasurementRow& m) { return std::optional<int64_t>(m.startCode); }));
    ins.bindText(7, arrayOf(rows, [](const MeasurementRow& m) { return std::optional<int64_t>(m.endCode); }));
    ins.bindText(8, arrayOf(rows, [](const MeasurementRow& m) { return m.startS; }));
    ins.bindText(9, arrayOf(rows, [](const MeasurementRow& m) { return m.endS; }));
    ins.bindText(10, arrayOf(rows, [](const MeasurementRow& m) { return std::optional<int64_t>(m.exposureS); }));
    ins.bindText(11, arrayOf(rows, [](const MeasurementRow& m) { return std::optional<int64_t>(m.activity); }));
    ins.bindText(12, arrayOf(rows, [](const MeasurementRow& m) { return std::optional<int64_t>(m.flags); }));
    while (ins.step()) fresh[{ins.integer(1), ins.integer(2), ins.integer(3)}] = ins.integer(0);
  }
  std::vector<MeasurementRow> known;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    // The first row of a key is the one stored; a repeat within the file is known.
    auto it = fresh.find(keyOf(rows[k]));
    if (it != fresh.end() && it->second >= 0) {
      out[k] = {true, it->second};
      it->second = -1;
    } else {
      known.push_back(rows[k]);
    }
  }
  if (known.empty()) return out;
  std::map<MeasurementKey, std::pair<int64_t, int64_t>> found;  // key -> id, first file
  {
    Statement& find = db.prepare(
        "SELECT m.id, m.file_id, m.start_code, m.end_code, m.activity FROM measurement m"
        " JOIN unnest(?::bigint[], ?::bigint[], ?::bigint[]) AS k(s, e, a)"
        " ON m.start_code = k.s AND m.end_code = k.e AND m.activity = k.a WHERE m.instrument = ?::int");
    find.bindText(1, arrayOf(known, [](const MeasurementRow& m) { return std::optional<int64_t>(m.startCode); }));
    find.bindText(2, arrayOf(known, [](const MeasurementRow& m) { return std::optional<int64_t>(m.endCode); }));
    find.bindText(3, arrayOf(known, [](const MeasurementRow& m) { return std::optional<int64_t>(m.activity); }));
    find.bind(4, instrument);
    while (find.step()) found[{find.integer(2), find.integer(3), find.integer(4)}] = {find.integer(0), find.integer(1)};
  }
  std::string sources = "{";
  for (std::size_t k = 0; k < rows.size(); ++k) {
    if (out[k].isNew) continue;
    const auto it = found.find(keyOf(rows[k]));
    if (it == found.end()) throw DbError(DbError::Kind::Other, "a measurement refused as a duplicate is not found");
    out[k] = {false, it->second.first};
    if (it->second.second == fileId) continue;
    if (sources.size() > 1) sources += ',';
    sources += std::to_string(it->second.first);
  }
  sources += "}";
  Statement& src = db.prepare(
      "INSERT INTO measurement_source (measurement_id, file_id) SELECT DISTINCT unnest(?::bigint[]), ?::bigint"
      " ON CONFLICT DO NOTHING");
  src.bindText(1, sources);
  src.bind(2, fileId);
  src.step();
  return out;
}

// The longest measurement of the instrument stored so far (0 for none).
int64_t longestStored(Database& db, uint16_t instrument) {
  Statement& s = db.prepare("SELECT max(seconds) FROM measurement_longest WHERE instrument = ?");
  s.bind(1, instrument);
  return s.step() ? s.optInteger(0).value_or(0) : 0;
}

std::vector<Stored> storeRows(Database& db, const std::vector<MeasurementRow>& rows, int64_t fileId) {
  return db.dialect() == Dialect::Postgres ? storeRowsAtOnce(db, rows, fileId) : storeRowsOneByOne(db, rows, fileId);
}

// Files of one ingest transaction.
constexpr std::size_t kIngestBatch = 32;

// Who handed a file in and when the server took it; none: the connected role, now
// (PostgreSQL), or nobody (a SQLite archive's own add).
struct Receipt {
  std::optional<std::string> station;
  std::optional<int64_t> receivedAt;
};

// The file's row, new or put right: a row whose bytes do not give its hash is no copy
// of this file (an archive of version 1 let any station write one), and takes its bytes.
std::string fileRowSql(Dialect dialect, bool update) {
  const bool pg = dialect == Dialect::Postgres;
  const std::string station = pg ? "COALESCE(?::text, current_user::text)" : "?";
  const std::string received = pg ? "COALESCE(?::bigint, (floor(extract(epoch FROM now())))::bigint)" : "?";
  if (update)
    return "UPDATE archive_file SET sha256 = ?, size = ?, name = ?, added_at = ?, origin = ?, port = ?,"
           " computer_time = ?, clock_offset_s = ?, incomplete = ?, instrument = ?, bytes = ?, station = " +
           station + ", received_at = " + received + " WHERE id = ? RETURNING id";
  return "INSERT INTO archive_file (sha256, size, name, added_at, origin, port, computer_time, clock_offset_s,"
         " incomplete, instrument, bytes, station, received_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, " +
         station + ", " + received + ") ON CONFLICT (sha256) DO NOTHING RETURNING id";
}

// The stored copy of a file by its hash: its id and instrument when its bytes are these.
struct Known {
  int64_t id = 0;
  std::optional<int64_t> instrument;
  bool sameBytes = false;
};
std::optional<Known> knownFile(Database& db, const std::string& sha256, std::string_view bytes) {
  Statement& s = db.prepare("SELECT id, instrument, bytes FROM archive_file WHERE sha256 = ?");
  s.bindText(1, sha256);
  if (!s.step()) return std::nullopt;
  return Known{s.integer(0), s.optInteger(1), s.blob(2) == bytes};
}

// The add of a file whose very bytes are stored already: nothing new.
AddResult alreadyStored(const std::string& sha256, const Known& known) {
  AddResult r;
  r.sha256 = sha256;
  r.fileId = known.id;
  if (known.instrument) r.instrument = static_cast<uint16_t>(*known.instrument);
  return r;
}

// The rows just written read back before the commit: the file, its new measurements
// (by their ids, so only this file's rows are read), the sources and conflicts it
// brought. Anything missing (a trigger or rule of another took it away) refuses the
// whole file, so that an add reports only what is there.
void refuseUnkept(Database& db, int64_t fileId, const std::vector<Stored>& stored,
                  const std::vector<Conflict>& conflicts, int measurementsNew) {
  int64_t lo = INT64_MAX, hi = INT64_MIN;
  std::set<int64_t> fresh, sources;
  for (const Stored& s : stored)
    if (s.isNew) {
      lo = std::min(lo, s.id);
      hi = std::max(hi, s.id);
      fresh.insert(s.id);
    }
  for (const Stored& s : stored)
    if (!s.isNew && !fresh.count(s.id)) sources.insert(s.id);
  Statement& q = db.prepare(
      "SELECT (SELECT count(*) FROM archive_file WHERE id = ?),"
      " (SELECT count(*) FROM measurement WHERE id BETWEEN ? AND ? AND file_id = ?),"
      " (SELECT count(*) FROM measurement_source WHERE file_id = ?),"
      " (SELECT count(*) FROM measurement_conflict WHERE new_id BETWEEN ? AND ? AND file_id = ?)");
  q.bind(1, fileId);
  for (int at : {2, 6}) {
    q.bind(at, lo);
    q.bind(at + 1, hi);
    q.bind(at + 2, fileId);
  }
  q.bind(5, fileId);
  if (!q.step() || q.integer(0) != 1 || q.integer(1) != measurementsNew ||
      q.integer(2) != static_cast<int64_t>(sources.size()) || q.integer(3) != static_cast<int64_t>(conflicts.size()))
    throw faultOf(db, ArchiveFault::Cause::NotKept);
}

// The merge of one file, inside the caller's transaction: its row, its measurements,
// their sources and conflicts.
AddResult mergeFile(Database& db, std::string_view bytes, const std::string& name, const Provenance& provenance,
                    int64_t addedAt, const Receipt& receipt) {
  AddResult r;
  r.sha256 = sha256Hex(bytes);
  const std::optional<Known> known = knownFile(db, r.sha256, bytes);
  if (known && known->sameBytes) return alreadyStored(r.sha256, *known);
  FileMeasurements fm;
  if (!provenance.incomplete) fm = measurementsOf(bytes);
  const std::optional<uint16_t> headerInstrument = measurement::headerInstrument(bytes);
  if (headerInstrument) r.instrument = *headerInstrument;
  r.series = fm.series;
  r.damaged = fm.damaged;
  r.seriesWithoutMeasurements = fm.seriesWithoutMeasurements;

  {
    Statement& s = db.prepare(fileRowSql(db.dialect(), known.has_value()));
    s.bindText(1, r.sha256);
    s.bind(2, static_cast<int64_t>(bytes.size()));
    s.bindText(3, textName(name));
    s.bind(4, addedAt);
    const bool download = provenance.origin == Provenance::Origin::Download;
    s.bindText(5, download ? "download" : "manual");
    if (download && !provenance.port.empty()) s.bindText(6, textName(provenance.port));
    s.bindOpt(7, provenance.computerTime);
    s.bindOpt(8, provenance.clockOffsetS);
    s.bind(9, provenance.incomplete ? 1 : 0);
    if (headerInstrument) s.bind(10, r.instrument);
    s.bindBlob(11, bytes);
    if (receipt.station) s.bindText(12, *receipt.station);
    s.bindOpt(13, receipt.receivedAt);
    if (known) s.bind(14, known->id);
    if (!s.step()) {
      // Another writer stored the same file a moment ago.
      const std::optional<Known> other = knownFile(db, r.sha256, bytes);
      if (!other) throw faultOf(db, ArchiveFault::Cause::NotKept);
      r.fileId = other->id;
      return r;
    }
    r.fileId = s.integer(0);
  }
  r.newFile = true;
  if (fm.rows.empty()) {
    refuseUnkept(db, r.fileId, {}, {}, 0);
    return r;
  }
  if (db.dialect() == Dialect::Postgres) {
    // One writer at a time, so that overlapping files see each other; a lock only the
    // tables' owner may take, so that no station's role can hold it.
    db.exec("LOCK TABLE measurement IN SHARE ROW EXCLUSIVE MODE");
  }

  // The measurements already stored over this file's time, to find disagreements.
  Overlaps overlaps;
  std::map<int64_t, MeasurementKey> keys;  // of each measurement in `overlaps`, for the report
  int64_t lo = INT64_MAX, hi = INT64_MIN;
  for (const MeasurementRow& m : fm.rows)
    if (m.endS) {
      lo = std::min(lo, *m.startS);
      hi = std::max(hi, *m.endS);
    }
  if (lo <= hi) {
    const int64_t longest = longestStored(db, r.instrument);
    Statement& s = db.prepare(kOverlapQuery);
    s.bind(1, r.instrument);
    s.bind(2, lo);
    s.bind(3, hi + longest);
    s.bind(4, hi);
    while (s.step()) {
      overlaps.add({s.integer(0), s.integer(1), s.integer(2)});
      keys[s.integer(0)] = {s.integer(3), s.integer(4), s.integer(5)};
    }
    int64_t fileLongest = 0;
    for (const MeasurementRow& m : fm.rows)
      if (m.endS) fileLongest = std::max(fileLongest, *m.endS - *m.startS);
    if (fileLongest > longest) {
      Statement& add =
          db.prepare("INSERT INTO measurement_longest (instrument, seconds) VALUES (?, ?) ON CONFLICT DO NOTHING");
      add.bind(1, r.instrument);
      add.bind(2, fileLongest);
      add.step();
    }
  }

  const std::vector<Stored> stored = storeRows(db, fm.rows, r.fileId);
  for (std::size_t k = 0; k < fm.rows.size(); ++k) {
    const MeasurementRow& m = fm.rows[k];
    if (!stored[k].isNew) {
      ++r.measurementsKnown;
      continue;
    }
    const int64_t id = stored[k].id;
    ++r.measurementsNew;
    const std::optional<Span> span = spanOf(id, m);
    if (!span) continue;
    for (int64_t other : overlaps.addNew(*span)) {
      Statement& c = db.prepare(
          "INSERT INTO measurement_conflict (existing_id, new_id, file_id) VALUES (?, ?, ?)"
          " ON CONFLICT DO NOTHING");
      c.bind(1, other);
      c.bind(2, id);
      c.bind(3, r.fileId);
      c.step();
      const auto& [startCode, endCode, activity] = keys.at(other);
      r.conflicts.push_back(
          {other, id, m.instrument, startCode, endCode, activity, m.startCode, m.endCode, m.activity});
    }
    keys[id] = keyOf(m);
  }
  refuseUnkept(db, r.fileId, stored, r.conflicts, r.measurementsNew);
  return r;
}

}  // namespace

AddResult Archive::addFile(std::string_view bytes, const std::string& name, const Provenance& provenance,
                           int64_t addedAt) {
  if (bytes.size() > kMaxFileSize) throw faultOf(*db_, ArchiveFault::Cause::FileTooLarge);
  if (db_->dialect() == Dialect::Postgres && !guarded(*db_, [&] { return ownsArchive(); }))
    return handIn(bytes, name, provenance, addedAt);
  return guarded(*db_, [&] {
    refuseOlder();
    Database& db = *db_;
    // A file already there costs no write transaction.
    const std::string sha256 = sha256Hex(bytes);
    if (const std::optional<Known> known = knownFile(db, sha256, bytes); known && known->sameBytes)
      return alreadyStored(sha256, *known);
    Transaction t(db);
    AddResult r = mergeFile(db, bytes, name, provenance, addedAt, {});
    t.commit();
    return r;
  });
}

Archive::IngestResult Archive::ingest(const std::function<void(int64_t)>& progress) {
  if (db_->dialect() != Dialect::Postgres) throw faultOf(*db_, ArchiveFault::Cause::IngestNeedsPostgres);
  IngestResult result;
  guarded(*db_, [&] {
    refuseOlder();
    Database& db = *db_;
    for (;;) {
      std::vector<int64_t> ids;
      {
        Statement& s = db.prepare("SELECT id FROM incoming_file ORDER BY id LIMIT 256");
        while (s.step()) ids.push_back(s.integer(0));
      }
      if (ids.empty()) break;
      // Files are taken and merged a batch a transaction: a failure leaves the batch
      // incoming; another ingest at the same time waits for a row and then finds it
      // gone. The commit need not wait for the disk: a transaction a crash loses takes
      // its removals with it, and the files come in again.
      for (std::size_t from = 0; from < ids.size(); from += kIngestBatch) {
        Transaction t(db);
        db.exec("SET LOCAL synchronous_commit = off");
        for (std::size_t k = from; k < std::min(ids.size(), from + kIngestBatch); ++k) {
          const int64_t id = ids[k];
          Statement& take = db.prepare(
              "DELETE FROM incoming_file WHERE id = ? RETURNING station, received_at, name, added_at, origin, port,"
              " computer_time, clock_offset_s, incomplete, bytes");
          take.bind(1, id);
          if (!take.step()) continue;
          const Receipt receipt{take.text(0), take.integer(1)};
          const std::string fileName = take.text(2);
          const int64_t addedAt = take.integer(3);
          const Provenance p = provenanceFrom(take, 4);
          const std::string bytes = take.blob(9);
          const AddResult r = mergeFile(db, bytes, fileName, p, addedAt, receipt);
          ++result.files;
          ++(r.newFile ? result.newFiles : result.knownFiles);
          result.measurementsNew += r.measurementsNew;
          result.conflicts += static_cast<int64_t>(r.conflicts.size());
        }
        t.commit();
        if (progress) progress(result.files);
      }
    }
    Statement& attempts = db.prepare(
        "WITH taken AS (DELETE FROM incoming_attempt RETURNING station, received_at, station_id, attempted_at, port,"
        " instrument, result, exit_status, clock_offset_s, sha256)"
        " INSERT INTO download_attempt (station, received_at, station_id, attempted_at, port, instrument, result,"
        " exit_status, clock_offset_s, sha256) SELECT * FROM taken"
        " ON CONFLICT (station, station_id, attempted_at) DO NOTHING RETURNING id");
    while (attempts.step()) ++result.attempts;
    return 0;
  });
  return result;
}

}  // namespace rad::archive
