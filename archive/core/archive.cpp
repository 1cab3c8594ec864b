/*
 * Keeps measurement files in an SQLite or PostgreSQL database together with the measurements read
 * out of them. Opening an archive checks, creates or upgrades its schema before anything else
 * runs. addFile is the one way in for data: it stores the bytes once by hash, stores each
 * measurement once by its key, notes repeats as further sources and records overlaps as conflicts,
 * in one transaction. The queries read those tables back, check() reads the stored files again and
 * compares, and pushTo feeds local files to another archive's addFile. Database errors leave
 * through guarded() as ArchiveError.
 */
#include "archive/core/archive.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "files/printable_name.h"
#include "measurement/series_index.h"
#include "measurement/time_code.h"

namespace rad::archive {

using namespace rad::measurement;

namespace {

// Steps from version v to v + 1, applied in one transaction at open. Version 1 is
// the first; an upgrade appends its statements here.
const std::vector<std::vector<std::string>> kUpgrades = {};

// The search resumes after the inserted text, so a replacement that contains the pattern is not
// expanded again. The pattern must not be empty: an empty one matches at every position and the
// loop would not end.
std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
  for (std::size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
    s.replace(p, from.size(), to);
  return s;
}

// A name kept as text: invalid UTF-8 (PostgreSQL refuses it) and control characters show as "?".
std::string textName(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size();) {
    const auto c = static_cast<unsigned char>(name[i]);
    // The leading bits of the first byte give the sequence length: 0xD0 >> 5 is 6, so two bytes;
    // 0xE2 >> 4 is 14, so three; 0xF0 >> 3 is 30, so four. A continuation byte such as 0x82 fits
    // none of these and gets 0, which fails the check below.
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    bool ok = len > 0 && i + len <= name.size();
    for (std::size_t k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(name[i + k]) & 0xC0) == 0x80;
    if (ok && len == 2 && c < 0xC2) ok = false;  // overlong
    // A bad sequence costs one byte, not its whole claimed length, so a good character right after
    // it survives. A name cut off after E2 82 therefore ends in two question marks, one for each
    // byte.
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

// Chooses the ArchiveError kind that callers can act on; kinds without a case of their own become
// Other. Being noreturn, it lets guarded() end its catch block without a return value.
[[noreturn]] void rethrow(const DbError& e, const std::string& where) {
  switch (e.kind()) {
    case DbError::Kind::Corrupt:
      throw ArchiveError(ArchiveError::Kind::Damaged,
                         "Архив " + where + " повреждён или это не архив: " + e.what() + ". Он не изменён.");
    case DbError::Kind::NotAllowed:
      throw ArchiveError(ArchiveError::Kind::NotAllowed,
                         "Нет прав на это действие с архивом " + where + ": " + e.what());
    case DbError::Kind::Busy:
      throw ArchiveError(ArchiveError::Kind::Busy, "Архив " + where + " занят другой программой: " + e.what());
    default: throw ArchiveError(ArchiveError::Kind::Other, "Ошибка архива " + where + ": " + e.what());
  }
}

// The archive's errors in Russian; the database's own text follows.
template <typename F>
auto guarded(Database& db, F&& f) {
  // Only DbError is translated here. The ArchiveError that ensureSchema throws inside such a call
  // already has its kind and text.
  try {
    return f();
  } catch (const DbError& e) {
    rethrow(e, db.where());
  }
}

// The order is a contract with rowFrom, which reads by position. These are columns 0 to 11, so a
// column that a query appends, such as m.file_id in measurements(), is number 12.
constexpr const char* kMeasurementColumns =
    "m.id, m.instrument, m.sensitivity, m.series, m.series_index, m.start_code, m.end_code, m.start_s, m.end_s, "
    "m.exposure_s, m.activity, m.flags";

// c is the position of the instrument column, one past m.id, so a query that starts with
// kMeasurementColumns passes 1. The start and end seconds may be NULL and stay optional; the codes
// are NOT NULL in the schema.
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

// What became of each row of a file: stored now, or already there (then the file
// is one more source of it).
struct Stored {
  bool isNew = false;
  int64_t id = 0;
};

// Both insert paths bind or select their values in this order. A new column has to be added here,
// in both VALUES/SELECT lists and in the parameter numbers.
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
    // The same statement serves the whole loop, so it is reset before the next row's values are
    // bound.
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
    // A non-zero id means the row went in. Zero means the unique key refused it, and the id of the
    // row already there has to be looked up.
    if (const int64_t id = ins.insertedId()) {
      out[k] = {true, id};
      continue;
    }
    // Searches by the same four columns as the ON CONFLICT target, so whatever refused the insert
    // is what this finds. If the two lists drift apart, the exception below is the result.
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
  // One element per row, missing values included, because unnest pairs the arrays by position.
  // Start seconds of 5, none and 7 give {5,NULL,7}; dropping the empty one would shift 7 onto the
  // wrong row.
  std::string out = "{";
  for (const MeasurementRow& m : rows) {
    if (out.size() > 1) out += ',';
    const std::optional<int64_t> v = value(m);
    out += v ? std::to_string(*v) : "NULL";
  }
  return out + "}";
}

using Key = std::tuple<int64_t, int64_t, int64_t>;
// The table's unique key without the instrument, which is the same for the whole batch. It must
// keep step with the UNIQUE constraint, or new rows and repeats would be matched wrongly.
Key keyOf(const MeasurementRow& m) { return {m.startCode, m.endCode, m.activity}; }

// PostgreSQL is a round trip away: a file's rows go in three statements whatever
// their number.
std::vector<Stored> storeRowsAtOnce(Database& db, const std::vector<MeasurementRow>& rows, int64_t fileId) {
  std::vector<Stored> out(rows.size());
  // The rows must not be empty and must share one instrument and one sensitivity, since both are
  // taken from the first row for the entire insert. addFile returns before this point when a file
  // has no rows.
  const uint16_t instrument = rows.front().instrument;
  std::map<Key, int64_t> fresh;
  {
    // Each array travels as one text parameter, so there are 12 parameters for any number of rows.
    // RETURNING yields only the rows really inserted, and carries the key because the order of the
    // answer is not tied to the order of the input.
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
    // Example: a file holds the same measurement twice and it is stored as id 57. The first row
    // takes {true, 57} and the entry turns to -1; the second then goes to known, where it finds id
    // 57 with this very file as its origin.
    if (it != fresh.end() && it->second >= 0) {
      out[k] = {true, it->second};
      it->second = -1;
    } else {
      known.push_back(rows[k]);
    }
  }
  if (known.empty()) return out;
  std::map<Key, std::pair<int64_t, int64_t>> found;  // key -> id, first file
  {
    // Fetches id and first file of all the known rows in one query. The instrument is a condition
    // of its own because the joined arrays carry just the other three parts of the key.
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
    // The insert skipped this key, so a row with it should exist; failing here keeps a row from
    // being reported with an id of 0.
    if (it == found.end()) throw DbError(DbError::Kind::Other, "a measurement refused as a duplicate is not found");
    out[k] = {false, it->second.first};
    // A repeat inside this file: measurement.file_id already names the file, and a source row as
    // well would count it twice in measurements() and files().
    if (it->second.second == fileId) continue;
    if (sources.size() > 1) sources += ',';
    sources += std::to_string(it->second.first);
  }
  sources += "}";
  // DISTINCT folds a known measurement that the file repeats, and ON CONFLICT covers a pair
  // already noted. If no id was gathered the array is {}, unnest gives no rows and nothing is
  // inserted.
  Statement& src = db.prepare(
      "INSERT INTO measurement_source (measurement_id, file_id) SELECT DISTINCT unnest(?::bigint[]), ?::bigint"
      " ON CONFLICT DO NOTHING");
  src.bindText(1, sources);
  src.bind(2, fileId);
  src.step();
  return out;
}

// Both ways keep the same contract: the result lines up with rows by index, and of equal rows in
// one file the first is new and the others are known.
std::vector<Stored> storeRows(Database& db, const std::vector<MeasurementRow>& rows, int64_t fileId) {
  return db.dialect() == Dialect::Postgres ? storeRowsAtOnce(db, rows, fileId) : storeRowsOneByOne(db, rows, fileId);
}

}  // namespace

// Describes the schema as of kSchemaVersion, because createSchema stamps a new archive with that
// number and no upgrade step runs on it. A schema change therefore belongs both here and in
// kUpgrades.
std::vector<std::string> schemaStatements(Dialect dialect) {
  const bool pg = dialect == Dialect::Postgres;
  const std::string id = pg ? "BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY" : "INTEGER PRIMARY KEY";
  const std::string blob = pg ? "BYTEA" : "BLOB";
  // {ID} and {BLOB} stand where the two databases need different types; the rest of the text must
  // be valid in both. Tables come after those they reference.
  std::vector<std::string> out = {
      "CREATE TABLE archive_meta (name TEXT PRIMARY KEY, value TEXT NOT NULL)",
      // Every file as it came, once by its hash.
      "CREATE TABLE archive_file ("
      " id {ID}, sha256 TEXT NOT NULL UNIQUE, size BIGINT NOT NULL, name TEXT NOT NULL,"
      " added_at BIGINT NOT NULL, origin TEXT NOT NULL CHECK (origin IN ('manual', 'download')),"
      " port TEXT, computer_time BIGINT, clock_offset_s BIGINT, incomplete INTEGER NOT NULL DEFAULT 0,"
      " instrument INTEGER, bytes {BLOB} NOT NULL)",
      // Every measurement once per instrument: the same start, end and activity are
      // the same measurement. file_id is the file it came from first.
      "CREATE TABLE measurement ("
      " id {ID}, instrument INTEGER NOT NULL, sensitivity INTEGER NOT NULL, series INTEGER NOT NULL,"
      " series_index INTEGER NOT NULL, start_code BIGINT NOT NULL, end_code BIGINT NOT NULL,"
      " start_s BIGINT, end_s BIGINT, exposure_s BIGINT NOT NULL, activity BIGINT NOT NULL,"
      " flags INTEGER NOT NULL, file_id BIGINT NOT NULL REFERENCES archive_file (id),"
      " UNIQUE (instrument, start_code, end_code, activity))",
      "CREATE INDEX measurement_end ON measurement (instrument, end_s)",
      // Later files that repeated a measurement.
      "CREATE TABLE measurement_source ("
      " measurement_id BIGINT NOT NULL REFERENCES measurement (id),"
      " file_id BIGINT NOT NULL REFERENCES archive_file (id), PRIMARY KEY (measurement_id, file_id))",
      "CREATE INDEX measurement_source_file ON measurement_source (file_id)",
      // Two measurements of one instrument over the same time that disagree.
      "CREATE TABLE measurement_conflict ("
      " existing_id BIGINT NOT NULL REFERENCES measurement (id),"
      " new_id BIGINT NOT NULL REFERENCES measurement (id),"
      " file_id BIGINT NOT NULL REFERENCES archive_file (id), PRIMARY KEY (existing_id, new_id))",
      "CREATE INDEX measurement_conflict_new ON measurement_conflict (new_id)",
  };
  for (std::string& s : out) s = replaceAll(replaceAll(s, "{ID}", id), "{BLOB}", blob);
  return out;
}

Archive::Archive(std::unique_ptr<Database> db, bool mayCreate) : db_(std::move(db)) {
  guarded(*db_, [&] {
    ensureSchema(mayCreate);
    return 0;
  });
}

// Returns 0 when the version row is absent, where ensureSchema refuses to open the archive.
int Archive::schemaVersion() {
  return guarded(*db_, [&] {
    Statement& s = db_->prepare("SELECT value FROM archive_meta WHERE name = 'schema_version'");
    return s.step() ? std::stoi(s.text(0)) : 0;
  });
}

// Goes from refusing to writing: a foreign database, a missing archive that may not be created and
// a newer schema all throw before any change is made. Only then does an older schema get its
// upgrade.
void Archive::ensureSchema(bool mayCreate) {
  const bool pg = db_->dialect() == Dialect::Postgres;
  if (!db_->tableExists("archive_meta")) {
    // Any other table means this database is something else: never write into it.
    Statement& other = db_->prepare(pg ? "SELECT count(*) FROM pg_tables WHERE schemaname = current_schema()"
                                       : "SELECT count(*) FROM sqlite_master WHERE type = 'table'");
    other.step();
    if (other.integer(0) > 0)
      throw ArchiveError(ArchiveError::Kind::Damaged,
                         "База " + db_->where() + " не архив измерений: в ней другие таблицы. Она не изменена.");
    if (!mayCreate)
      throw ArchiveError(ArchiveError::Kind::NoSchema,
                         "В базе " + db_->where() + " нет архива: администратор создаёт его командой init.");
    Transaction t(*db_);
    if (pg) db_->exec("SELECT pg_advisory_xact_lock(8702365)");  // two first uses at once
    // Looks again under the lock. Two programs may both have seen no table above; the second waits
    // for the first one's commit, finds the table here and creates nothing. The lock ends with the
    // transaction.
    if (!db_->tableExists("archive_meta")) createSchema();
    t.commit();
  }
  int version = 0;
  {
    Statement& s = db_->prepare("SELECT value FROM archive_meta WHERE name = 'schema_version'");
    // An archive_meta table without a version row cannot be placed among the known schemas, so it
    // counts as damage rather than as version 0.
    if (!s.step()) throw ArchiveError(ArchiveError::Kind::Damaged, "В архиве " + db_->where() + " нет версии схемы.");
    version = std::stoi(s.text(0));
  }
  if (version > kSchemaVersion)
    throw ArchiveError(ArchiveError::Kind::Newer, "Архив " + db_->where() +
                                                      " создан более новой версией программы (схема " +
                                                      std::to_string(version) + ", эта программа знает " +
                                                      std::to_string(kSchemaVersion) + "). Он не изменён.");
  if (version < kSchemaVersion) {
    Transaction t(*db_);
    // Step v sits at index v - 1: an archive of version 1 opened by a program that knows 3 runs
    // entries 0 and 1. If kSchemaVersion is raised without its entry, at() throws before the new
    // version number is written.
    for (int v = version; v < kSchemaVersion; ++v)
      for (const std::string& sql : kUpgrades.at(static_cast<std::size_t>(v - 1))) db_->exec(sql);
    Statement& s = db_->prepare("UPDATE archive_meta SET value = ? WHERE name = 'schema_version'");
    s.bindText(1, std::to_string(kSchemaVersion));
    s.step();
    t.commit();
  }
}

// Has to run inside the caller's transaction, so that the tables and the version row appear
// together. Tables without that row would be taken for a damaged archive at the next open.
void Archive::createSchema() {
  for (const std::string& sql : schemaStatements(db_->dialect())) db_->exec(sql);
  Statement& s = db_->prepare("INSERT INTO archive_meta (name, value) VALUES ('schema_version', ?)");
  s.bindText(1, std::to_string(kSchemaVersion));
  s.step();
}

// Does the cheap refusals first, then reads the measurements, and opens the transaction only for
// the writes. The file row goes in before its measurements because they refer to it by id.
AddResult Archive::addFile(std::string_view bytes, const std::string& name, const Provenance& provenance,
                           int64_t addedAt) {
  // Checked before hashing and parsing, so an oversized input costs nothing more than this
  // comparison.
  if (bytes.size() > kMaxFileSize)
    throw ArchiveError(ArchiveError::Kind::Other, "файл больше 1 МиБ: это не файл измерений прибора");
  AddResult r;
  r.sha256 = sha256Hex(bytes);
  return guarded(*db_, [&] {
    Database& db = *db_;
    {
      Statement& known = db.prepare("SELECT id FROM archive_file WHERE sha256 = ?");
      known.bindText(1, r.sha256);
      // The same bytes are already archived: the result carries just the hash and the id of the
      // stored file. The new name and provenance are not recorded.
      if (known.step()) {
        r.fileId = known.integer(0);
        return r;
      }
    }
    FileMeasurements fm;
    // An incomplete file is kept as bytes, but no measurements are taken from it. check() skips
    // such files for the same reason; the two must agree.
    if (!provenance.incomplete) fm = measurementsOf(bytes);
    const std::optional<uint16_t> headerInstrument = measurement::headerInstrument(bytes);
    if (headerInstrument) r.instrument = *headerInstrument;
    r.series = fm.series;
    r.damaged = fm.damaged;
    r.seriesWithoutMeasurements = fm.seriesWithoutMeasurements;

    Transaction t(db);
    {
      Statement& s = db.prepare(
          "INSERT INTO archive_file (sha256, size, name, added_at, origin, port, computer_time, clock_offset_s,"
          " incomplete, instrument, bytes) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
          " ON CONFLICT (sha256) DO NOTHING RETURNING id");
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
      // With DO NOTHING a refused insert returns no row, so a failed step means the hash is
      // already there.
      if (!s.step()) {
        // Another writer stored the same file a moment ago.
        t.commit();
        Statement& known = db.prepare("SELECT id FROM archive_file WHERE sha256 = ?");
        known.bindText(1, r.sha256);
        if (known.step()) r.fileId = known.integer(0);
        return r;
      }
      r.fileId = s.integer(0);
    }
    r.newFile = true;
    // A file without measurements is still archived. Leaving here also keeps storeRows from being
    // called with an empty list.
    if (fm.rows.empty()) {
      t.commit();
      return r;
    }
    if (db.dialect() == Dialect::Postgres) {
      // One writer per instrument at a time, so that two stations' overlapping files see each other.
      Statement& lock = db.prepare("SELECT pg_advisory_xact_lock(?)");
      lock.bind(1, r.instrument);
      lock.step();
    }

    // The measurements already stored over this file's time, to find disagreements.
    struct Interval {
      int64_t id, start, end, startCode, endCode, activity;
    };
    // Filled before storeRows runs. Read afterwards, it would contain this file's own rows, and
    // each would overlap itself.
    std::vector<Interval> intervals;
    int64_t lo = INT64_MAX, hi = INT64_MIN;
    // A row with an end in seconds must also have a start, which is read without a test. Rows
    // without an end cannot be placed in time and take no part in the search. If no row has one,
    // lo stays above hi and the query is skipped.
    for (const MeasurementRow& m : fm.rows)
      if (m.endS) {
        lo = std::min(lo, *m.startS);
        hi = std::max(hi, *m.endS);
      }
    if (lo < hi) {
      // Strict comparisons on both sides mean that touching is not overlapping: a stored
      // measurement from 100 to 200 is not fetched for a file that covers 200 to 300.
      Statement& s = db.prepare(
          "SELECT id, start_s, end_s, start_code, end_code, activity FROM measurement"
          " WHERE instrument = ? AND end_s > ? AND start_s < ?");
      s.bind(1, r.instrument);
      s.bind(2, lo);
      s.bind(3, hi);
      while (s.step())
        intervals.push_back({s.integer(0), s.integer(1), s.integer(2), s.integer(3), s.integer(4), s.integer(5)});
    }
    // The outer bounds of all intervals, a quick test that spares most non-overlapping rows the
    // inner loop. With no intervals the bounds are reversed and no row passes.
    int64_t spanLo = INT64_MAX, spanHi = INT64_MIN;
    for (const Interval& i : intervals) {
      spanLo = std::min(spanLo, i.start);
      spanHi = std::max(spanHi, i.end);
    }

    const std::vector<Stored> stored = storeRows(db, fm.rows, r.fileId);
    for (std::size_t k = 0; k < fm.rows.size(); ++k) {
      const MeasurementRow& m = fm.rows[k];
      // A known row is not compared again. Where a new row of this file overlaps it, the
      // comparison is made from the new row's side, since intervals already holds the known one.
      if (!stored[k].isNew) {
        ++r.measurementsKnown;
        continue;
      }
      const int64_t id = stored[k].id;
      ++r.measurementsNew;
      if (!m.endS) continue;
      const int64_t start = *m.startS, end = *m.endS;
      // Whatever the file overlaps that is not the same measurement disagrees with it.
      if (start < spanHi && end > spanLo) {
        for (const Interval& other : intervals) {
          // The bounds above may span holes, so each interval is tested by itself. Stored 100–200
          // and 500–600 give bounds 100–600; a new row 300–400 passes the outer test and is turned
          // away here both times.
          if (other.start >= end || other.end <= start) continue;
          Statement& c = db.prepare(
              "INSERT INTO measurement_conflict (existing_id, new_id, file_id) VALUES (?, ?, ?)"
              " ON CONFLICT DO NOTHING");
          c.bind(1, other.id);
          c.bind(2, id);
          c.bind(3, r.fileId);
          c.step();
          r.conflicts.push_back({other.id, id, m.instrument, other.startCode, other.endCode, other.activity,
                                 m.startCode, m.endCode, m.activity});
        }
      }
      // Added after its own comparison, so a row does not meet itself but later rows of the same
      // file do meet it. New rows 100–200 and then 150–250 give one conflict, with the first as
      // the existing one.
      intervals.push_back({id, start, end, m.startCode, m.endCode, m.activity});
      spanLo = std::min(spanLo, start);
      spanHi = std::max(spanHi, end);
    }
    t.commit();
    return r;
  });
}

// Merges three separate counts by instrument, because one join would multiply the rows. An
// instrument known only from file headers gets an entry too, and the map's order makes the result
// ascend by instrument.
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
    // A conflict is counted once, under the instrument of its newer measurement.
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
    // An aggregate without GROUP BY gives one row even when nothing matches, so the zero count is
    // the sign of an unknown instrument; min and max would be NULL then.
    if (!s.step() || s.integer(0) == 0) return std::nullopt;
    InstrumentSummary i;
    i.instrument = instrument;
    i.measurements = s.integer(0);
    i.firstCode = s.integer(1);
    i.lastCode = s.integer(2);
    return i;
  });
}

// The range is half open and looks at the start code alone: a measurement that starts before
// fromCode is left out even if it ends inside, and one starting exactly at toCode is left out too.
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
        // The file named in file_id is not repeated in measurement_source, so the count starts at
        // 1 and the query below adds the later files.
        m.sources = 1;
        byId.emplace_back(m.id, out.size() - 1);
      }
    }
    // The list is ordered by start code, while the next two queries answer by id. byId holds
    // indexes instead of pointers because out was still growing, and may have moved, while they
    // were collected.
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
    // Not limited to the requested range: at() gives null for a measurement outside it. Both sides
    // are marked, so one inside the range is flagged even if its counterpart lies outside.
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

// Gives the names of the files that brought the measurements first; files that merely repeated
// them are not included. The range works as in measurements().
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

// Relies on measurements() returning rows by start code. It compares each row with the one that
// reaches furthest so far, and lists the pair if the pause is longer than the limit or the series
// changes.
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
      // May be zero or negative when the rows touch or overlap; such a pair is listed if the
      // series differs, whatever the length.
      g.seconds = *m.row.startS - *prev->row.endS;
      g.seriesEnds = prev->row.series != m.row.series;
      g.seriesBefore = prev->row.series;
      g.seriesAfter = m.row.series;
      if (g.seconds > longerThanS || g.seriesEnds) out.push_back(g);
    }
    // Moves on only to a row that ends no earlier. With 0–1000, 100–200 and 1300–1400 the second
    // row is passed over and the pause is 1300 - 1000 = 300, not 1100 counted from the short row.
    if (!prev || *m.row.endS >= *prev->row.endS) prev = &m;
  }
  return out;
}

std::vector<FileInfo> Archive::files(std::optional<uint16_t> instrument) {
  return guarded(*db_, [&] {
    // Adds measurements that a file brought first to those it repeated. The two tables do not
    // overlap for one file, so the sum counts each measurement once; a file with none reads as 0.
    std::map<int64_t, int64_t> sourced;
    Statement& a = db_->prepare("SELECT file_id, count(*) FROM measurement GROUP BY file_id");
    while (a.step()) sourced[a.integer(0)] += a.integer(1);
    Statement& b = db_->prepare("SELECT file_id, count(*) FROM measurement_source GROUP BY file_id");
    while (b.step()) sourced[b.integer(0)] += b.integer(1);
    std::vector<FileInfo> out;
    Statement& s = db_->prepare(
        "SELECT id, sha256, size, name, added_at, origin, port, computer_time, clock_offset_s, incomplete,"
        " instrument FROM archive_file WHERE ? < 0 OR instrument = ? ORDER BY id");
    // -1 switches the filter off and is bound twice, once for each placeholder. With a filter,
    // files without an instrument drop out, since NULL equals nothing; without one they are
    // listed.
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
      f.measurements = sourced[f.id];
      out.push_back(f);
    }
    return out;
  });
}

// An empty optional means there is no such id, which keeps that case apart from a stored file of
// zero length.
std::optional<std::string> Archive::fileBytes(int64_t id) {
  return guarded(*db_, [&]() -> std::optional<std::string> {
    Statement& s = db_->prepare("SELECT bytes FROM archive_file WHERE id = ?");
    s.bind(1, id);
    if (!s.step()) return std::nullopt;
    return s.blob(0);
  });
}

// e is the measurement that was there first and n the one that came later. The values go into
// Conflict by position, so the SELECT list and the order of its fields must change together.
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

// Compares the archive with itself in three passes: the database structure on SQLite, then the
// hash and size of each file, then the measurements read anew from the bytes. Findings are
// collected as text and nothing is repaired.
CheckReport Archive::check() {
  return guarded(*db_, [&] {
    CheckReport report;
    if (db_->dialect() == Dialect::Sqlite) {
      Statement& q = db_->prepare("PRAGMA quick_check");
      // quick_check answers with a single row "ok" or with one row for each problem.
      while (q.step())
        if (q.text(0) != "ok") report.problems.push_back("структура базы: " + q.text(0));
    }
    auto bytesOf = [&](int64_t id, std::string& hash, int64_t& size, bool& incomplete) {
      Statement& s = db_->prepare("SELECT sha256, size, incomplete, bytes FROM archive_file WHERE id = ?");
      s.bind(1, id);
      if (!s.step()) return std::string();
      hash = s.text(0);
      size = s.integer(1);
      incomplete = s.integer(2) != 0;
      return s.blob(3);
    };
    // Collects the ids completely before returning, so the loops that use them can run other
    // queries in their bodies, or this same one again.
    auto ids = [&](const std::string& sql, std::optional<int64_t> param) {
      std::vector<int64_t> out;
      Statement& s = db_->prepare(sql);
      if (param) s.bind(1, *param);
      while (s.step()) out.push_back(s.integer(0));
      return out;
    };
    // Every file as stored: one at a time, so memory stays bounded.
    for (int64_t id : ids("SELECT id FROM archive_file ORDER BY id", std::nullopt)) {
      std::string hash;
      int64_t size = 0;
      bool incomplete = false;
      const std::string bytes = bytesOf(id, hash, size, incomplete);
      ++report.files;
      const std::string file = "файл " + std::to_string(id);
      if (sha256Hex(bytes) != hash) report.problems.push_back(file + ": SHA-256 не совпадает с сохранённым");
      if (static_cast<int64_t>(bytes.size()) != size) report.problems.push_back(file + ": размер не совпадает");
    }
    // Sources, one instrument at a time: each measurement must come out of every file
    // named as its source, and each file may give only measurements that name it.
    for (int64_t inst : ids("SELECT instrument FROM archive_file WHERE instrument IS NOT NULL"
                            " UNION SELECT DISTINCT instrument FROM measurement ORDER BY 1",
                            std::nullopt)) {
      using Key = std::tuple<int64_t, int64_t, int64_t>;
      std::map<Key, int64_t> idOf;
      // Both map a measurement id to file ids: stored is what the tables claim, derived is what
      // reading the files again shows.
      std::map<int64_t, std::set<int64_t>> stored, derived;
      {
        Statement& s =
            db_->prepare("SELECT id, start_code, end_code, activity, file_id FROM measurement WHERE instrument = ?");
        s.bind(1, inst);
        while (s.step()) {
          idOf[{s.integer(1), s.integer(2), s.integer(3)}] = s.integer(0);
          stored[s.integer(0)].insert(s.integer(4));
        }
        Statement& x = db_->prepare(
            "SELECT x.measurement_id, x.file_id FROM measurement_source x JOIN measurement m"
            " ON m.id = x.measurement_id WHERE m.instrument = ?");
        x.bind(1, inst);
        while (x.step()) stored[x.integer(0)].insert(x.integer(1));
      }
      // The unique key allows one row per start, end and activity within an instrument, so the
      // size of this map is the number of its measurements.
      report.measurements += static_cast<int64_t>(idOf.size());
      for (int64_t id : ids("SELECT id FROM archive_file WHERE instrument = ? ORDER BY id", inst)) {
        std::string hash;
        int64_t size = 0;
        bool incomplete = false;
        const std::string bytes = bytesOf(id, hash, size, incomplete);
        if (incomplete) continue;
        // Uses the same measurementsOf as addFile. If a change there makes it yield other rows,
        // archives filled earlier will show problems here although their bytes are unchanged.
        for (const MeasurementRow& m : measurementsOf(bytes).rows) {
          auto it = idOf.find({m.startCode, m.endCode, m.activity});
          if (it == idOf.end()) {
            report.problems.push_back("файл " + std::to_string(id) + ": измерения " + codeText(m.startCode) +
                                      " нет в архиве");
            continue;
          }
          derived[it->second].insert(id);
        }
      }
      // Compares both ways. If measurement 7 names files 3 and 5 but is found in 3 and 6, file 5
      // is reported as not containing it and file 6 as missing from its sources. Walking stored is
      // enough, as derived takes its ids from the same rows.
      for (const auto& [mid, filesOf] : stored) {
        const auto d = derived.find(mid);
        for (int64_t f : filesOf)
          if (d == derived.end() || !d->second.count(f))
            report.problems.push_back("измерение " + std::to_string(mid) + ": файл " + std::to_string(f) +
                                      " указан источником, но его не содержит");
        if (d != derived.end())
          for (int64_t f : d->second)
            if (!filesOf.count(f))
              report.problems.push_back("измерение " + std::to_string(mid) + ": файл " + std::to_string(f) +
                                        " не указан среди источников");
      }
    }
    return report;
  });
}

// Sends files, not measurements: the receiving archive reads them itself, gives its own ids and
// finds its own conflicts. Files go in the order of local ids, and a run that was stopped can be
// repeated, since hashes already there are skipped.
Archive::PushResult Archive::pushTo(Archive& server, const std::function<bool(int64_t, int64_t)>& progress) {
  PushResult result;
  std::vector<std::pair<int64_t, std::string>> local;
  guarded(*db_, [&] {
    Statement& s = db_->prepare("SELECT id, sha256 FROM archive_file ORDER BY id");
    while (s.step()) local.emplace_back(s.integer(0), s.text(1));
    return 0;
  });
  result.files = static_cast<int64_t>(local.size());
  for (const auto& [id, hash] : local) {
    // Asks by hash first, so the bytes of a file the server already has are neither loaded nor
    // sent. The guard is given the server's database, so an error names that archive and not the
    // local one.
    const bool present = guarded(server.db(), [&] {
      Statement& s = server.db().prepare("SELECT 1 FROM archive_file WHERE sha256 = ?");
      s.bindText(1, hash);
      return s.step();
    });
    if (present) {
      ++result.present;
    } else {
      std::string bytes, name;
      Provenance p;
      int64_t addedAt = 0;
      guarded(*db_, [&] {
        Statement& s = db_->prepare(
            "SELECT bytes, name, added_at, origin, port, computer_time, clock_offset_s, incomplete"
            " FROM archive_file WHERE id = ?");
        s.bind(1, id);
        s.step();
        bytes = s.blob(0);
        name = s.text(1);
        addedAt = s.integer(2);
        p.origin = s.text(3) == "download" ? Provenance::Origin::Download : Provenance::Origin::Manual;
        p.port = s.text(4);
        p.computerTime = s.optInteger(5);
        p.clockOffsetS = s.optInteger(6);
        p.incomplete = s.integer(7) != 0;
        return 0;
      });
      // Passes the original time of adding, so the server's copy keeps the local date and not that
      // of the transfer.
      const AddResult a = server.addFile(bytes, name, p, addedAt);
      // Another station may have stored the file after the question above; addFile then reports it
      // as not new, and it counts as present.
      if (a.newFile) {
        ++result.sent;
        result.measurementsNew += a.measurementsNew;
      } else {
        ++result.present;
      }
    }
    // Called after each file with the number handled and the total. Returning false ends the loop,
    // and the counts so far are returned; files already sent stay on the server.
    if (progress && !progress(result.sent + result.present, result.files)) break;
  }
  return result;
}

// Gives a role what addFile and the queries need: reading and inserting, with no UPDATE or DELETE.
// Such a role can read the schema version but not change it, so an upgrade takes an account with
// more rights.
void Archive::grantStation(const std::string& role) {
  if (db_->dialect() != Dialect::Postgres)
    throw ArchiveError(ArchiveError::Kind::Other, "Роли есть только у архива PostgreSQL.");
  guarded(*db_, [&] {
    // A role name is an identifier and cannot be bound as a parameter in GRANT, so it is quoted
    // before it joins the statement text.
    const std::string r = db_->quoteIdentifier(role);
    // One transaction for the four grants, so a role is not left with part of them if one is
    // refused.
    Transaction t(*db_);
    db_->exec("GRANT USAGE ON SCHEMA " + db_->quoteIdentifier("public") + " TO " + r);
    db_->exec("GRANT SELECT ON archive_meta TO " + r);
    db_->exec("GRANT SELECT, INSERT ON archive_file, measurement, measurement_source, measurement_conflict TO " + r);
    db_->exec("GRANT USAGE ON ALL SEQUENCES IN SCHEMA public TO " + r);
    t.commit();
    return 0;
  });
}

}  // namespace rad::archive
