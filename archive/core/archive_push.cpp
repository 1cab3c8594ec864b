#include <set>

#include "archive/core/archive.h"
#include "archive/core/guarded.h"
#include "archive/core/stored_rows.h"
#include "measurement/series_index.h"
#include "measurement/sha256.h"

namespace rad::archive {

namespace {

// A file as a station hands it in.
struct Outgoing {
  std::string sha256, bytes, name;
  int64_t addedAt = 0;
  Provenance provenance;
};

// `rows` groups of `columns` placeholders: "(?, ?), (?, ?)".
std::string valueRows(int rows, int columns) {
  std::string group = "(";
  for (int c = 0; c < columns; ++c) group += c ? ", ?" : "?";
  group += ")";
  std::string out;
  for (int r = 0; r < rows; ++r) out += (r ? ", " : "") + group;
  return out;
}

// A text array of PostgreSQL: {a,b}; hashes need no quoting.
std::string textArray(const std::vector<std::string>& items) {
  std::string out = "{";
  for (const std::string& s : items) out += (out.size() > 1 ? "," : "") + s;
  return out + "}";
}

// Which of `hashes` the server has, in one round trip: a file the owner's ingest stored
// (only the owner writes that table; its bytes must still give the hash, since an archive
// of version 1 let anyone write it), or one this role handed in and that waits.
std::set<std::string> presentOnServer(Database& db, const std::vector<std::string>& hashes) {
  Statement& s = db.prepare(
      "SELECT h FROM unnest(?::text[]) AS h WHERE EXISTS (SELECT 1 FROM incoming_file i"
      " WHERE i.station = current_user AND i.sha256 = h) OR EXISTS (SELECT 1 FROM archive_file f"
      " WHERE f.sha256 = h AND encode(sha256(f.bytes), 'hex') = h)");
  s.bindText(1, textArray(hashes));
  std::set<std::string> out;
  while (s.step()) out.insert(s.text(0));
  return out;
}

// One statement, so one transaction and one round trip: the files not yet incoming
// under this role's name go in. Returns how many did.
int64_t handInBatch(Database& db, const std::vector<Outgoing>& files) {
  Statement& s = db.prepare(
      "INSERT INTO incoming_file (sha256, size, name, added_at, origin, port, computer_time, clock_offset_s,"
      " incomplete, bytes) VALUES " +
      valueRows(static_cast<int>(files.size()), 10) + " ON CONFLICT (station, sha256) DO NOTHING RETURNING id");
  int i = 0;
  for (const Outgoing& f : files) {
    const Provenance& p = f.provenance;
    const bool download = p.origin == Provenance::Origin::Download;
    s.bindText(++i, f.sha256);
    s.bind(++i, static_cast<int64_t>(f.bytes.size()));
    s.bindText(++i, f.name);
    s.bind(++i, f.addedAt);
    s.bindText(++i, download ? "download" : "manual");
    if (download && !p.port.empty()) s.bindText(i + 1, p.port);
    ++i;
    s.bindOpt(++i, p.computerTime);
    s.bindOpt(++i, p.clockOffsetS);
    s.bind(++i, p.incomplete ? 1 : 0);
    s.bindBlob(++i, f.bytes);
  }
  int64_t inserted = 0;
  while (s.step()) ++inserted;
  return inserted;
}

constexpr int kAttemptColumns = 8;

// An attempt's columns as a station hands it in, from placeholder `i` + 1 on.
void bindAttempt(Statement& s, int i, const DownloadAttempt& a) {
  s.bindOpt(i + 1, a.stationId);
  s.bind(i + 2, a.attemptedAt);
  if (!a.port.empty()) s.bindText(i + 3, a.port);
  if (a.instrument) s.bind(i + 4, *a.instrument);
  s.bindText(i + 5, resultName(a.result));
  s.bind(i + 6, a.exitStatus);
  s.bindOpt(i + 7, a.clockOffsetS);
  if (!a.sha256.empty()) s.bindText(i + 8, a.sha256);
}

int64_t handInAttempts(Database& db, const std::vector<DownloadAttempt>& attempts) {
  Statement& s = db.prepare(
      "INSERT INTO incoming_attempt (station_id, attempted_at, port, instrument, result, exit_status, clock_offset_s,"
      " sha256) VALUES " +
      valueRows(static_cast<int>(attempts.size()), kAttemptColumns) +
      " ON CONFLICT (station, station_id, attempted_at) DO NOTHING RETURNING id");
  for (std::size_t k = 0; k < attempts.size(); ++k) bindAttempt(s, static_cast<int>(k) * kAttemptColumns, attempts[k]);
  int64_t inserted = 0;
  while (s.step()) ++inserted;
  return inserted;
}

// This archive's attempts that `known` (the server's, by id here and time) lacks, each
// named by its id here.
std::vector<DownloadAttempt> notYetSent(const std::vector<DownloadAttempt>& attempted,
                                        const std::set<std::pair<int64_t, int64_t>>& known) {
  std::vector<DownloadAttempt> out;
  for (DownloadAttempt a : attempted)
    if (!known.count({a.id, a.attemptedAt})) {
      a.stationId = a.id;
      out.push_back(a);
    }
  return out;
}

template <typename T>
std::vector<std::vector<T>> batchesOf(std::vector<T> items, int batch) {
  std::vector<std::vector<T>> out;
  for (std::size_t k = 0; k < items.size(); k += static_cast<std::size_t>(batch))
    out.emplace_back(std::make_move_iterator(items.begin() + static_cast<std::ptrdiff_t>(k)),
                     std::make_move_iterator(items.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                                 items.size(), k + static_cast<std::size_t>(batch)))));
  return out;
}

}  // namespace

DownloadAttempt::Result resultOf(const std::string& name) {
  if (name == "new_data") return DownloadAttempt::Result::NewData;
  if (name == "nothing_new") return DownloadAttempt::Result::NothingNew;
  if (name == "incomplete") return DownloadAttempt::Result::Incomplete;
  return DownloadAttempt::Result::Failed;
}

std::string resultName(DownloadAttempt::Result r) {
  switch (r) {
    case DownloadAttempt::Result::NewData: return "new_data";
    case DownloadAttempt::Result::NothingNew: return "nothing_new";
    case DownloadAttempt::Result::Incomplete: return "incomplete";
    case DownloadAttempt::Result::Failed: return "failed";
  }
  return "failed";
}

AddResult Archive::handIn(std::string_view bytes, const std::string& name, const Provenance& provenance,
                          int64_t addedAt) {
  return guarded(*db_, [&] {
    refuseOlder();
    AddResult r;
    r.handedIn = true;
    r.sha256 = measurement::sha256Hex(bytes);
    if (const auto h = measurement::headerInstrument(bytes)) r.instrument = *h;
    if (!presentOnServer(*db_, {r.sha256}).empty()) return r;
    r.newFile = handInBatch(*db_, {{r.sha256, std::string(bytes), name, addedAt, provenance}}) == 1;
    return r;
  });
}

Archive::PushResult Archive::pushTo(Archive& server, const std::function<bool(int64_t, int64_t)>& progress, int batch) {
  PushResult result;
  std::vector<std::pair<int64_t, std::string>> local;
  std::vector<DownloadAttempt> attempted;
  guarded(*db_, [&] {
    Statement& s = db_->prepare("SELECT id, sha256 FROM archive_file ORDER BY id");
    while (s.step()) local.emplace_back(s.integer(0), s.text(1));
    return 0;
  });
  if (version_ >= 2) attempted = attempts(std::nullopt);
  result.files = static_cast<int64_t>(local.size());
  result.attempts = static_cast<int64_t>(attempted.size());
  auto outgoing = [&](int64_t id) {
    return guarded(*db_, [&] {
      Statement& s = db_->prepare(
          "SELECT bytes, name, added_at, origin, port, computer_time, clock_offset_s, incomplete, sha256, size"
          " FROM archive_file WHERE id = ?");
      s.bind(1, id);
      s.step();
      Outgoing f{s.text(8), s.blob(0), s.text(1), s.integer(2), {}};
      // Bytes that no longer give their hash would reach the server as another file.
      if (measurement::sha256Hex(f.bytes) != f.sha256 || static_cast<int64_t>(f.bytes.size()) != s.integer(9))
        throw ArchiveError({.cause = ArchiveFault::Cause::FileDamaged, .where = db_->where(), .fileId = id});
      f.provenance = provenanceFrom(s, 3);
      return f;
    });
  };

  if (server.db().dialect() != Dialect::Postgres) {
    // Another SQLite archive merges each file itself.
    for (const auto& [id, hash] : local) {
      const Outgoing f = outgoing(id);
      ++(server.addFile(f.bytes, f.name, f.provenance, f.addedAt).newFile ? result.sent : result.present);
      if (progress && !progress(result.sent + result.present, result.files)) return result;
    }
    const std::vector<DownloadAttempt> there = server.attempts(std::nullopt);
    std::set<std::pair<int64_t, int64_t>> known;
    for (const DownloadAttempt& a : there)
      if (a.stationId) known.emplace(*a.stationId, a.attemptedAt);
    for (const DownloadAttempt& a : notYetSent(attempted, known)) {
      server.recordAttempt(a);
      ++result.attemptsSent;
    }
    return result;
  }

  Database& db = server.db();
  guarded(db, [&] {
    server.refuseOlder();
    std::vector<std::string> hashes;
    for (const auto& l : local) hashes.push_back(l.second);
    const std::set<std::string> present = presentOnServer(db, hashes);
    std::vector<int64_t> missing;
    for (const auto& [id, hash] : local) {
      if (present.count(hash))
        ++result.present;
      else
        missing.push_back(id);
    }
    if (progress && !progress(result.present, result.files)) return 0;
    std::vector<Outgoing> files;
    std::size_t bytes = 0;
    auto handIn = [&] {
      if (files.empty()) return true;
      const int64_t sent = handInBatch(db, files);
      result.sent += sent;
      result.present += static_cast<int64_t>(files.size()) - sent;
      files.clear();
      bytes = 0;
      return !progress || progress(result.sent + result.present, result.files);
    };
    for (const int64_t id : missing) {
      files.push_back(outgoing(id));
      bytes += files.back().bytes.size();
      if ((static_cast<int>(files.size()) >= batch || bytes >= kPushBatchBytes) && !handIn()) return 0;
    }
    if (!handIn()) return 0;
    if (attempted.empty()) return 0;
    // This role's attempts the server has, waiting or taken in by the owner.
    std::set<std::pair<int64_t, int64_t>> known;
    {
      Statement& s = db.prepare(
          "SELECT station_id, attempted_at FROM incoming_attempt WHERE station = current_user"
          " AND station_id IS NOT NULL UNION ALL SELECT station_id, attempted_at FROM download_attempt"
          " WHERE station = current_user AND station_id IS NOT NULL");
      while (s.step()) known.emplace(s.integer(0), s.integer(1));
    }
    for (const auto& part : batchesOf(notYetSent(attempted, known), 4 * batch))
      result.attemptsSent += handInAttempts(db, part);
    return 0;
  });
  return result;
}

void Archive::recordAttempt(const DownloadAttempt& a) {
  guarded(*db_, [&] {
    refuseOlder();
    const bool pg = db_->dialect() == Dialect::Postgres;
    if (pg && !ownsArchive()) {
      handInAttempts(*db_, {a});
      return 0;
    }
    Statement& s = db_->prepare(std::string("INSERT INTO download_attempt (station_id, attempted_at, port, instrument,"
                                            " result, exit_status, clock_offset_s, sha256, station, received_at)"
                                            " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ") +
                                (pg ? "COALESCE(?::text, current_user::text),"
                                      " COALESCE(?::bigint, (floor(extract(epoch FROM now())))::bigint))"
                                    : "?, ?)"));
    bindAttempt(s, 0, a);
    if (a.station) s.bindText(kAttemptColumns + 1, *a.station);
    s.bindOpt(kAttemptColumns + 2, a.receivedAt);
    s.step();
    return 0;
  });
}

std::vector<DownloadAttempt> Archive::attempts(std::optional<uint16_t> instrument) {
  std::vector<DownloadAttempt> out;
  if (version_ < 2) return out;  // an archive of version 1 kept none
  return guarded(*db_, [&] {
    Statement& s = db_->prepare(
        "SELECT id, attempted_at, port, instrument, result, exit_status, clock_offset_s, sha256, station,"
        " received_at, station_id FROM download_attempt WHERE ? < 0 OR instrument = ? ORDER BY attempted_at, id");
    s.bind(1, instrument ? int64_t{*instrument} : -1);
    s.bind(2, instrument ? int64_t{*instrument} : -1);
    while (s.step()) {
      DownloadAttempt a;
      a.id = s.integer(0);
      a.attemptedAt = s.integer(1);
      a.port = s.text(2);
      if (!s.isNull(3)) a.instrument = static_cast<uint16_t>(s.integer(3));
      a.result = resultOf(s.text(4));
      a.exitStatus = static_cast<int>(s.integer(5));
      a.clockOffsetS = s.optInteger(6);
      a.sha256 = s.text(7);
      if (!s.isNull(8)) a.station = s.text(8);
      a.receivedAt = s.optInteger(9);
      a.stationId = s.optInteger(10);
      out.push_back(a);
    }
    return out;
  });
}

bool Archive::awaitIncoming(int timeoutMs) {
  if (db_->dialect() != Dialect::Postgres) throw faultOf(*db_, ArchiveFault::Cause::IngestNeedsPostgres);
  return guarded(*db_, [&] {
    if (!listening_) db_->exec("LISTEN archive_incoming");
    listening_ = true;
    return db_->awaitNotification(timeoutMs);
  });
}

}  // namespace rad::archive
