// A network of stations on one PostgreSQL server, with real roles: a station hands in
// files and download attempts under its own name and nothing else, whatever it sends;
// the owner's ingest derives the rest; grants mean what they say; the schema is the
// owner's; an archive of version 1 is upgraded by its owner only.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

#include "archive/core/archive.h"
#include "archive/core/archive_location.h"
#include "archive/tests/history_files.h"
#include "archive/tests/scratch_archive.h"
#include "archive/texts/archive_texts.h"
#include "measurement/calendar.h"
#include "measurement/decode.h"
#include "measurement/sha256.h"

namespace rad::archive::test {
namespace {

using rad::measurement::sha256Hex;

// Roles are the server's, not one database's: each test makes its own, dropped after
// the databases it used (declare before them).
class Roles {
 public:
  ~Roles() {
    for (const std::string& r : names_) {
      try {
        openPostgres(postgresUri("radon"))->exec("DROP ROLE IF EXISTS " + r);
      } catch (const std::exception&) {
      }
    }
  }
  std::string make(const std::string& base, const std::string& attributes = "") {
    static std::atomic<int> counter{0};
    const std::string name = base + "_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    openPostgres(postgresUri("radon"))->exec(createRole(name, attributes));
    names_.push_back(name);
    return name;
  }

 private:
  std::vector<std::string> names_;
};

std::unique_ptr<Archive> as(const ScratchArchive& server, const std::string& role) {
  return std::make_unique<Archive>(openPostgres(postgresUri(server.database(), role)), false);
}

std::string hex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out = "\\x";
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

bool privilege(Database& db, const std::string& role, const std::string& table, const std::string& what) {
  Statement& s = db.prepare("SELECT has_table_privilege(?, ?, ?)");
  s.bindText(1, role);
  s.bindText(2, table);
  s.bindText(3, what);
  s.step();
  return s.integer(0) == 1;
}

Provenance downloadFrom(const std::string& port, int64_t at, int64_t offset) {
  Provenance p;
  p.origin = Provenance::Origin::Download;
  p.port = port;
  p.computerTime = at;
  p.clockOffsetS = offset;
  return p;
}

DownloadAttempt attemptAt(int64_t at, DownloadAttempt::Result result, int status, std::optional<int64_t> offset) {
  DownloadAttempt a;
  a.attemptedAt = at;
  a.port = "/dev/ttyUSB0";
  a.instrument = 1007;
  a.result = result;
  a.exitStatus = status;
  a.clockOffsetS = offset;
  return a;
}

// Everything a station's role might try against the others, as its own SQL: each is
// refused, or changes nothing of theirs; afterwards every station's honest push is
// complete once the owner has taken it in.
TEST(Network, AStationHandsInOnlyFilesUnderItsOwnName) {
  Roles roles;
  const std::string st1 = roles.make("st1"), st2 = roles.make("st2");
  ScratchArchive server(Dialect::Postgres), north(Dialect::Sqlite), south(Dialect::Sqlite);
  auto owner = server.open();
  owner->grantStation(st1);
  owner->grantStation(st2);
  const std::string mine = hourlySeries(1006, 1, {2004, 3, 1, 8, 0, 0}, 24);
  const std::string theirs = hourlySeries(1007, 1, {2004, 3, 1, 8, 0, 0}, 48);
  north.open()->addFile(mine, "north.rad", {}, 1);
  south.open()->addFile(theirs, "south.rad", {}, 2);
  const std::string theirHash = sha256Hex(theirs);
  // st2 has handed its file in; it waits for the ingest.
  {
    auto station = south.open();
    ASSERT_EQ(station->pushTo(*as(server, st2)).sent, 1);
  }

  const struct {
    const char* name;
    std::string sql;
    std::optional<DbError::Kind> refused;  // nullopt: let through, and harmless
  } cases[] = {
      {"AnotherFilesHashWithOtherBytes",
       "INSERT INTO incoming_file (sha256, size, name, added_at, origin, bytes) VALUES ('" + theirHash +
           "', 1, 'evil.rad', 0, 'manual', '\\x00')",
       DbError::Kind::Other},
      {"IntoTheFilesThemselves",
       "INSERT INTO archive_file (sha256, size, name, added_at, origin, bytes, instrument) VALUES ('" + theirHash +
           "', 1, 'evil.rad', 0, 'manual', '\\x00', 1007)",
       DbError::Kind::NotAllowed},
      {"AMeasurement",
       "INSERT INTO measurement (instrument, sensitivity, series, series_index, start_code, end_code, exposure_s,"
       " activity, flags, file_id) VALUES (400, 250, 1, 1, 20040301080000, 20040301090000, 3600, 100, 0, 1)",
       DbError::Kind::NotAllowed},
      {"AConflict", "INSERT INTO measurement_conflict (existing_id, new_id, file_id) VALUES (1, 2, 1)",
       DbError::Kind::NotAllowed},
      {"ASource", "INSERT INTO measurement_source (measurement_id, file_id) VALUES (1, 1)", DbError::Kind::NotAllowed},
      {"AFileUnderAnotherStationsName",
       "INSERT INTO incoming_file (station, sha256, size, name, added_at, origin, bytes) VALUES ('" + st2 + "', '" +
           sha256Hex(mine) + "', " + std::to_string(mine.size()) + ", 'x.rad', 0, 'manual', '" + hex(mine) + "')",
       DbError::Kind::NotAllowed},
      // Its name is the server's to give, never a value the station sends, its own included.
      {"ItsOwnNameByItsOwnHand",
       "INSERT INTO incoming_file (station, sha256, size, name, added_at, origin, bytes) VALUES (current_user, '" +
           sha256Hex(mine) + "', " + std::to_string(mine.size()) + ", 'x.rad', 0, 'manual', '" + hex(mine) + "')",
       DbError::Kind::NotAllowed},
      {"AReceiptTimeOfItsOwn",
       "INSERT INTO incoming_file (received_at, sha256, size, name, added_at, origin, bytes) VALUES (0, '" +
           sha256Hex(mine) + "', " + std::to_string(mine.size()) + ", 'x.rad', 0, 'manual', '" + hex(mine) + "')",
       DbError::Kind::NotAllowed},
      {"AnAttemptUnderAnotherStationsName",
       "INSERT INTO incoming_attempt (station, attempted_at, result) VALUES ('" + st2 + "', 1, 'failed')",
       DbError::Kind::NotAllowed},
      {"AnAttemptIntoTheArchive",
       "INSERT INTO download_attempt (attempted_at, result, station) VALUES (1, 'new_data', '" + st2 + "')",
       DbError::Kind::NotAllowed},
      {"ATableOfItsOwn", "CREATE TABLE archive_notes (t TEXT)", DbError::Kind::NotAllowed},
      {"AFunctionOfItsOwn", "CREATE FUNCTION encode(bytea, unknown) RETURNS text LANGUAGE sql AS $$SELECT 'x'$$",
       DbError::Kind::NotAllowed},
      {"TheOthersWaitingFiles", "DELETE FROM incoming_file", DbError::Kind::NotAllowed},
      // Let through: it sees none of st2's waiting files, wakes the ingest for nothing,
      // and hands in st2's very bytes under its own name, which is st2's file once.
      {"LookingAtTheOthersWaitingFiles", "SELECT * FROM incoming_file", std::nullopt},
      {"WakingTheIngest", "NOTIFY archive_incoming", std::nullopt},
      {"TheSameBytesUnderItsOwnName",
       "INSERT INTO incoming_file (sha256, size, name, added_at, origin, bytes) VALUES ('" + theirHash + "', " +
           std::to_string(theirs.size()) + ", 'copy.rad', 0, 'manual', '" + hex(theirs) + "')",
       std::nullopt},
  };
  auto station = openPostgres(postgresUri(server.database(), st1));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      station->exec(c.sql);
      EXPECT_FALSE(c.refused.has_value()) << "let through";
    } catch (const DbError& e) {
      ASSERT_TRUE(c.refused.has_value()) << e.what();
      EXPECT_EQ(e.kind(), *c.refused) << e.what();
    }
  }
  {
    Statement& seen = station->prepare("SELECT count(*) FROM incoming_file WHERE station <> current_user");
    seen.step();
    EXPECT_EQ(seen.integer(0), 0);
  }
  EXPECT_EQ(rowCount(owner->db(), "archive_file"), 0);
  EXPECT_EQ(rowCount(owner->db(), "measurement"), 0);

  EXPECT_EQ(north.open()->pushTo(*as(server, st1)).sent, 1);
  const Archive::IngestResult in = owner->ingest();
  EXPECT_EQ(in.files, 3);  // st2's, st1's copy of it, st1's own
  EXPECT_EQ(in.newFiles, 2);
  EXPECT_EQ(rowCount(owner->db(), "incoming_file"), 0);
  EXPECT_EQ(owner->instrumentSpan(1006)->measurements, 24);
  EXPECT_EQ(owner->instrumentSpan(1007)->measurements, 48);
  EXPECT_FALSE(owner->instrumentSpan(400).has_value());
  for (const FileInfo& f : owner->files(std::nullopt)) EXPECT_EQ(f.station, f.instrument == 1007 ? st2 : st1);
  const CheckReport check = owner->check();
  EXPECT_TRUE(check.problems.empty()) << problemText(check.problems.front());
}

// Only the database's owner makes the schema: neither a station that may create tables
// (every role's right on PostgreSQL 14 and older) nor the owner's own add or push makes it.
TEST(Network, TheSchemaIsMadeByTheOwnersInitOnly) {
  Roles roles;
  const std::string station = roles.make("maker");
  ScratchArchive server(Dialect::Postgres);
  auto admin = server.connect();
  admin->exec("GRANT CREATE ON SCHEMA public TO " + station);
  try {
    as(server, station);
    ADD_FAILURE() << "a station's role opened an empty database as an archive";
  } catch (const ArchiveError& e) {
    EXPECT_EQ(e.fault().cause, ArchiveFault::Cause::NoArchive);
  }
  EXPECT_THROW(Archive(openPostgres(postgresUri(server.database(), station)), true), ArchiveError);
  std::optional<files::FileId> id;
  for (const std::string& who : {station, std::string("postgres")}) {
    SCOPED_TRACE(who);
    // add and push as radarchive opens their archive, and a download.
    EXPECT_THROW(openArchive({postgresUri(server.database(), who)}, id, 30000, true, false), ArchiveError);
  }
  Statement& tables = admin->prepare("SELECT count(*) FROM pg_tables WHERE schemaname = 'public'");
  tables.step();
  EXPECT_EQ(tables.integer(0), 0);

  auto owner = openArchive({server.name()}, id, 30000, true, true);  // init
  EXPECT_EQ(owner->schemaVersion(), kSchemaVersion);
  // A station that may create in the schema could stand its own functions in for the owner's.
  try {
    owner->grantStation(station);
    ADD_FAILURE() << "granted";
  } catch (const ArchiveError& e) {
    EXPECT_EQ(e.fault().grant, ArchiveFault::Grant::MayCreate);
    EXPECT_NE(errorText(e).find("REVOKE CREATE ON SCHEMA public"), std::string::npos) << errorText(e);
  }
  admin->exec("REVOKE CREATE ON SCHEMA public FROM " + station);
  owner->grantStation(station);
  EXPECT_TRUE(privilege(*admin, station, "incoming_file", "SELECT"));
  admin->exec("DROP OWNED BY " + station);
}

// --grant-station and --grant-viewer refuse every role they could not limit, say why,
// and grant it nothing; a viewer reads and hands in nothing.
TEST(Network, GrantsMeanWhatTheySay) {
  Roles roles;
  const std::string owner = roles.make("owner"), member = roles.make("member"),
                    super = roles.make("super", "SUPERUSER"), bypass = roles.make("bypass", "BYPASSRLS"),
                    creator = roles.make("creator"), station = roles.make("station"), viewer = roles.make("viewer");
  ScratchArchive server(Dialect::Postgres);
  auto admin = server.connect();
  admin->exec("ALTER DATABASE " + server.database() + " OWNER TO " + owner);
  admin->exec("GRANT " + owner + " TO " + member);
  admin->exec("GRANT CREATE ON SCHEMA public TO " + creator);
  Archive archive(openPostgres(postgresUri(server.database(), owner)), true);  // the database's owner makes it
  using Grant = ArchiveFault::Grant;
  const struct {
    std::string role;
    Grant why;
    const char* words;
  } cases[] = {
      {"", Grant::EmptyName, "пустое имя роли"},
      {"public", Grant::Public, "public — это все роли"},
      {"PUBLIC", Grant::Public, "public — это все роли"},
      {"nobody_" + std::to_string(getpid()), Grant::NoSuchRole, "нет; её заводят"},
      {owner, Grant::Owner, "владелец архива"},
      {member, Grant::Owner, "владелец архива"},
      {"postgres", Grant::Superuser, "суперпользователь"},
      {super, Grant::Superuser, "суперпользователь"},
      {bypass, Grant::BypassesPolicies, "BYPASSRLS"},
      {creator, Grant::MayCreate, "может создавать объекты"},
  };
  for (const auto& c : cases)
    for (const bool asStation : {true, false}) {
      SCOPED_TRACE(c.role + (asStation ? " as a station" : " as a viewer"));
      try {
        asStation ? archive.grantStation(c.role) : archive.grantViewer(c.role);
        ADD_FAILURE() << "granted";
      } catch (const ArchiveError& e) {
        EXPECT_EQ(e.fault().cause, ArchiveFault::Cause::GrantRefused);
        EXPECT_EQ(e.fault().grant, c.why);
        EXPECT_NE(errorText(e).find(c.words), std::string::npos) << errorText(e);
      }
    }
  for (const std::string& r : {bypass, creator}) {  // a member of the owner's role has its rights already
    EXPECT_FALSE(privilege(*admin, r, "incoming_file", "INSERT")) << r;
    EXPECT_FALSE(privilege(*admin, r, "measurement", "SELECT")) << r;
  }

  archive.grantStation(station);
  archive.grantViewer(viewer);
  const std::string file = hourlySeries(1008, 1, {2004, 3, 1, 8, 0, 0}, 6);
  EXPECT_TRUE(as(server, station)->addFile(file, "s.rad", {}, 0).handedIn);
  archive.ingest();
  auto reader = as(server, viewer);
  EXPECT_EQ(reader->instrumentSpan(1008)->measurements, 6);
  EXPECT_EQ(reader->files(std::nullopt).size(), 1u);
  for (const char* table : {"incoming_file", "incoming_attempt", "archive_file", "measurement", "download_attempt"}) {
    EXPECT_FALSE(privilege(*admin, viewer, table, "INSERT")) << table;
    EXPECT_FALSE(privilege(*admin, station, table, "UPDATE")) << table;
    EXPECT_FALSE(privilege(*admin, station, table, "DELETE")) << table;
  }
  // The alerts are the owner's alone: no other role reads or writes their rows.
  for (const char* table : {"alert_state", "alert_event", "alert_outbox", "alert_delivery"})
    for (const std::string& r : {station, viewer})
      for (const char* what : {"SELECT", "INSERT", "UPDATE"}) EXPECT_FALSE(privilege(*admin, r, table, what)) << table;
  try {
    reader->addFile(hourlySeries(1008, 2, {2004, 4, 1, 8, 0, 0}, 6), "v.rad", {}, 0);
    ADD_FAILURE() << "a viewer handed a file in";
  } catch (const ArchiveError& e) {
    EXPECT_EQ(e.kind(), ArchiveError::Kind::NotAllowed);
  }
  admin->exec("DROP OWNED BY " + station + ", " + viewer);
}

// Two stations push files and attempts; the server says of each which station handed
// it in and when it came by the server's clock; a second push sends nothing again.
TEST(Network, EveryFileAndAttemptNamesItsStationAndTheServersTime) {
  Roles roles;
  const std::string north = roles.make("north"), south = roles.make("south"), viewer = roles.make("viewer");
  ScratchArchive server(Dialect::Postgres), northArchive(Dialect::Sqlite), southArchive(Dialect::Sqlite);
  {
    auto owner = server.open();
    owner->grantStation(north);
    owner->grantStation(south);
    owner->grantViewer(viewer);
  }
  auto fill = [](Archive& a, uint16_t instrument, int64_t at, int64_t offset) {
    a.addFile(hourlySeries(instrument, 1, {2004, 3, 1, 8, 0, 0}, 12), "d.rad", downloadFrom("/dev/ttyUSB0", at, offset),
              at);
    DownloadAttempt got = attemptAt(at, DownloadAttempt::Result::NewData, 0, offset);
    got.instrument = instrument;
    a.recordAttempt(got);
    DownloadAttempt same = attemptAt(at + 86400, DownloadAttempt::Result::NothingNew, 0, offset + 1);
    same.instrument = instrument;
    a.recordAttempt(same);
    DownloadAttempt silent = attemptAt(at + 2 * 86400, DownloadAttempt::Result::Failed, 3, std::nullopt);
    silent.instrument.reset();
    a.recordAttempt(silent);
  };
  fill(*northArchive.open(), 2001, 1'700'000'000, -5);
  fill(*southArchive.open(), 2002, 1'700'000'100, 9);
  const int64_t before = static_cast<int64_t>(std::time(nullptr));
  for (const auto& [local, role] : {std::pair{&northArchive, north}, std::pair{&southArchive, south}}) {
    const Archive::PushResult r = local->open()->pushTo(*as(server, role));
    EXPECT_EQ(r.sent, 1);
    EXPECT_EQ(r.attempts, 3);
    EXPECT_EQ(r.attemptsSent, 3);
  }
  const int64_t after = static_cast<int64_t>(std::time(nullptr));
  EXPECT_EQ(server.open()->ingest().attempts, 6);

  auto reader = as(server, viewer);
  const auto files = reader->files(std::nullopt);
  ASSERT_EQ(files.size(), 2u);
  for (const FileInfo& f : files) {
    EXPECT_EQ(f.station, f.instrument == 2001 ? north : south);
    ASSERT_TRUE(f.receivedAt.has_value());
    EXPECT_GE(*f.receivedAt, before - 1);
    EXPECT_LE(*f.receivedAt, after + 1);
    EXPECT_EQ(f.provenance.clockOffsetS, f.instrument == 2001 ? -5 : 9);
  }
  const auto attempts = reader->attempts(std::nullopt);
  ASSERT_EQ(attempts.size(), 6u);
  for (const DownloadAttempt& a : attempts) {
    const bool n = a.station == north;
    EXPECT_TRUE(n || a.station == south);
    const int64_t first = n ? 1'700'000'000 : 1'700'000'100;
    const int day = static_cast<int>((a.attemptedAt - first) / 86400);
    SCOPED_TRACE(std::string(n ? "north" : "south") + " day " + std::to_string(day));
    ASSERT_TRUE(a.receivedAt.has_value());
    EXPECT_GE(*a.receivedAt, before - 1);
    EXPECT_LE(*a.receivedAt, after + 1);
    EXPECT_TRUE(a.stationId.has_value());
    EXPECT_EQ(a.port, "/dev/ttyUSB0");
    const DownloadAttempt::Result results[] = {DownloadAttempt::Result::NewData, DownloadAttempt::Result::NothingNew,
                                               DownloadAttempt::Result::Failed};
    ASSERT_LT(day, 3);
    EXPECT_EQ(a.result, results[day]);
    EXPECT_EQ(a.exitStatus, day == 2 ? 3 : 0);
    EXPECT_EQ(a.instrument, day == 2 ? std::nullopt : std::optional<uint16_t>(n ? 2001 : 2002));
    EXPECT_EQ(a.clockOffsetS, day == 2 ? std::nullopt : std::optional<int64_t>((n ? -5 : 9) + day));
  }
  EXPECT_EQ(reader->attempts(2001).size(), 2u);
  const Archive::PushResult again = northArchive.open()->pushTo(*as(server, north));
  EXPECT_EQ(again.sent + again.attemptsSent, 0);
  EXPECT_EQ(server.open()->ingest().attempts, 0);
  server.connect()->exec("DROP OWNED BY " + north + ", " + south + ", " + viewer);
}

// Notices on a channel, with their payloads, through libpq itself.
class Listener {
 public:
  explicit Listener(const std::string& uri) : conn_(PQconnectdb(uri.c_str())) {
    PQclear(PQexec(conn_, "LISTEN archive_incoming"));
  }
  ~Listener() { PQfinish(conn_); }
  // The notices up to the payload `end`, which is sent now: every hand-in committed
  // before it comes first.
  int countUntilEnd() {
    PQclear(PQexec(conn_, "NOTIFY archive_incoming, 'end'"));
    int n = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      PQconsumeInput(conn_);
      while (PGnotify* note = PQnotifies(conn_)) {
        const bool end = std::string(note->extra) == "end";
        PQfreemem(note);
        if (end) return n;
        ++n;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
  }

 private:
  PGconn* conn_;
};

// A push costs a statement by the batch, not by the file: the incoming tables announce
// each statement that inserts into them.
TEST(Network, APushIsAStatementABatch) {
  Roles roles;
  const std::string role = roles.make("batch");
  ScratchArchive server(Dialect::Postgres), station(Dialect::Sqlite);
  server.open()->grantStation(role);
  auto local = station.open();
  for (int i = 0; i < 10; ++i)
    local->addFile(hourlySeries(3000, static_cast<uint16_t>(i + 1), {2004, 3, 1 + i, 8, 0, 0}, 5), "b.rad", {}, 0);
  for (int i = 0; i < 5; ++i)
    local->recordAttempt(attemptAt(1'700'000'000 + i, DownloadAttempt::Result::NewData, 0, 0));
  Listener listener(server.name());
  const Archive::PushResult r = local->pushTo(*as(server, role), {}, 4);
  EXPECT_EQ(r.sent, 10);
  EXPECT_EQ(r.attemptsSent, 5);
  EXPECT_EQ(listener.countUntilEnd(), 3 + 1);  // files 4 + 4 + 2, then the attempts
  EXPECT_EQ(local->pushTo(*as(server, role), {}, 4).sent, 0);
  EXPECT_EQ(listener.countUntilEnd(), 0);
  server.connect()->exec("DROP OWNED BY " + role);
}

// An archive of version 1, where stations could write every table and one planted a
// file under another's hash: only its owner's init upgrades it; its stations then
// only hand in, and the planted row does not keep the honest file out.
TEST(Network, AVersion1ArchiveIsUpgradedByItsOwnerAndItsStationsHandInOnly) {
  Roles roles;
  const std::string st1 = roles.make("old1"), st2 = roles.make("old2");
  ScratchArchive server(Dialect::Postgres), south(Dialect::Sqlite);
  {
    auto admin = server.connect();
    for (const std::string& sql : schemaStatements(Dialect::Postgres, 1)) admin->exec(sql);
    admin->exec("INSERT INTO archive_meta (name, value) VALUES ('schema_version', '1')");
    for (const std::string& r : {st1, st2})  // version 1's grant of a station
      admin->exec(
          "GRANT SELECT, INSERT ON archive_meta, archive_file, measurement, measurement_source,"
          " measurement_conflict TO " +
          r + "; GRANT USAGE ON ALL SEQUENCES IN SCHEMA public TO " + r);
  }
  const std::string theirs = hourlySeries(1007, 1, {2004, 3, 1, 8, 0, 0}, 48);
  south.open()->addFile(theirs, "south.rad", {}, 2);
  openPostgres(postgresUri(server.database(), st1))
      ->exec("INSERT INTO archive_file (sha256, size, name, added_at, origin, bytes, instrument) VALUES ('" +
             sha256Hex(theirs) + "', 254, 'evil.rad', 0, 'manual', '\\x00', 1007)");

  // A station neither upgrades it nor pushes into it; nor does the owner's plain open.
  try {
    south.open()->pushTo(*as(server, st2));
    ADD_FAILURE() << "pushed into version 1";
  } catch (const ArchiveError& e) {
    EXPECT_EQ(e.fault().cause, ArchiveFault::Cause::OlderSchema);
    EXPECT_NE(errorText(e).find("командой init его владельца"), std::string::npos) << errorText(e);
  }
  {
    Archive reader(server.connect(), false);
    EXPECT_EQ(reader.schemaVersion(), 1);
    ASSERT_EQ(reader.files(std::nullopt).size(), 1u);  // read as it is
    EXPECT_TRUE(reader.attempts(std::nullopt).empty());
  }
  auto owner = server.open();  // init
  EXPECT_EQ(owner->schemaVersion(), kSchemaVersion);
  auto admin = server.connect();
  for (const std::string& r : {st1, st2}) {
    EXPECT_FALSE(privilege(*admin, r, "archive_file", "INSERT")) << r;
    EXPECT_FALSE(privilege(*admin, r, "measurement", "INSERT")) << r;
    EXPECT_TRUE(privilege(*admin, r, "incoming_file", "SELECT")) << r;
  }
  EXPECT_FALSE(owner->files(std::nullopt)[0].station.has_value());  // version 1 knew no station

  const Archive::PushResult r = south.open()->pushTo(*as(server, st2));
  EXPECT_EQ(r.sent, 1);  // the planted row's bytes do not give its hash
  owner->ingest();
  EXPECT_EQ(owner->instrumentSpan(1007)->measurements, 48);
  const auto files = owner->files(std::nullopt);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].station, st2);
  EXPECT_EQ(files[0].name, "south.rad");
  EXPECT_EQ(owner->fileBytes(files[0].id), theirs);
  EXPECT_TRUE(owner->check().problems.empty());
  admin->exec("DROP OWNED BY " + st1 + ", " + st2);
}

// A SQLite archive of version 1 is read as it is by a reader and upgraded by a writer,
// its files kept.
TEST(Network, ASqliteArchiveOfVersion1IsReadAndUpgraded) {
  ScratchArchive scratch(Dialect::Sqlite);
  const std::string file = hourlySeries(1009, 1, {2004, 3, 1, 8, 0, 0}, 6);
  {
    auto db = scratch.connect();
    for (const std::string& sql : schemaStatements(Dialect::Sqlite, 1)) db->exec(sql);
    db->exec("INSERT INTO archive_meta (name, value) VALUES ('schema_version', '1')");
    Statement& s = db->prepare(
        "INSERT INTO archive_file (sha256, size, name, added_at, origin, bytes, instrument) VALUES (?, ?, 'old.rad',"
        " 5, 'manual', ?, 1009)");
    s.bindText(1, sha256Hex(file));
    s.bind(2, static_cast<int64_t>(file.size()));
    s.bindBlob(3, file);
    s.step();
  }
  {
    Archive reader(openSqlite(scratch.name(), false), false);
    EXPECT_EQ(reader.schemaVersion(), 1);
    ASSERT_EQ(reader.files(std::nullopt).size(), 1u);
    EXPECT_TRUE(reader.attempts(std::nullopt).empty());
  }
  auto writer = scratch.open();
  EXPECT_EQ(writer->schemaVersion(), kSchemaVersion);
  EXPECT_FALSE(writer->addFile(file, "again.rad", {}, 6).newFile);
  writer->recordAttempt(attemptAt(7, DownloadAttempt::Result::NothingNew, 0, 2));
  ASSERT_EQ(writer->attempts(std::nullopt).size(), 1u);
  EXPECT_EQ(writer->files(std::nullopt)[0].name, "old.rad");
}

// measurement_view: the viewer's U (the same rule as activityError, over a table of
// activities), and times as timestamptz by each station's clock zone, DST's gap and
// fold as PostgreSQL decides them; the zone is the owner's to set, of a known station.
TEST(Network, TheMeasurementViewGivesUAndTimesInTheStationsZone) {
  Roles roles;
  const std::string station = roles.make("station"), viewer = roles.make("viewer"), other = roles.make("other");
  ScratchArchive server(Dialect::Postgres);
  auto owner = server.open();
  owner->grant(station, viewer);
  ASSERT_TRUE(as(server, station)->addFile(hourlySeries(1010, 1, {2004, 6, 1, 20, 0, 0}, 1), "s.rad", {}, 0).handedIn);
  owner->ingest();
  auto admin = server.connect();
  // Rows of the station's file with chosen activities and local starts.
  constexpr int64_t kUnixOf2000 = 946684800;
  auto measurementAt = [&](const measurement::CivilTime& local, int64_t activity) {
    static int64_t code = 1;
    Statement& s = admin->prepare(
        "INSERT INTO measurement (instrument, sensitivity, series, series_index, start_code, end_code, start_s, end_s,"
        " exposure_s, activity, flags, file_id) SELECT 1010, 250, 9, 1, ?, ?, ?, ?, 60, ?, 0, min(id) FROM archive_file"
        " RETURNING id");
    const int64_t start = measurement::toSeconds(local);
    s.bind(1, code++);
    s.bind(2, code++);
    s.bind(3, start);
    s.bind(4, start + 60);
    s.bind(5, activity);
    s.step();
    return s.integer(0);
  };
  auto row = [&](Database& db, int64_t id) {
    Statement& s = db.prepare(
        "SELECT activity_bq_m3, u_bq_m3, extract(epoch FROM start_time)::bigint, extract(epoch FROM end_time)::bigint,"
        " station, clock_zone FROM measurement_view WHERE measurement_id = ?");
    s.bind(1, id);
    EXPECT_TRUE(s.step());
    return std::tuple(s.optInteger(0), s.optInteger(1), s.integer(2), s.integer(3), s.text(4), s.text(5));
  };
  auto reader = openPostgres(postgresUri(server.database(), viewer));
  for (const int64_t a : {int64_t{-1}, int64_t{0}, int64_t{1}, int64_t{3}, int64_t{10}, int64_t{30}, int64_t{50},
                          int64_t{70}, int64_t{99}, int64_t{1367}, int64_t{123456789}}) {
    SCOPED_TRACE(a);
    const auto [activity, u, start, end, who, zone] = row(*reader, measurementAt({2010, 1, 1, 0, 0, 0}, a));
    EXPECT_EQ(activity, a == measurement::kUnknownActivity ? std::nullopt : std::optional(a));
    EXPECT_EQ(u, a == measurement::kUnknownActivity ? std::nullopt : std::optional(measurement::activityError(a)));
    EXPECT_EQ(who, station);
    EXPECT_EQ(zone, kDefaultClockZone);  // none set: the instrument's clock is UTC
    EXPECT_EQ(start, kUnixOf2000 + measurement::toSeconds({2010, 1, 1, 0, 0, 0}));
    EXPECT_EQ(end, start + 60);
  }
  const struct {
    const char* zone;
    measurement::CivilTime local;
    int64_t offsetS;  // local minus UTC
  } cases[] = {
      {"Europe/Moscow", {2004, 6, 1, 20, 0, 0}, 4 * 3600},  // summer time then
      {"Europe/Moscow", {2015, 6, 1, 20, 0, 0}, 3 * 3600},  // none since 2011
      {"+03:00", {2015, 6, 1, 20, 0, 0}, 3 * 3600},         // east of UTC, not the POSIX way
      {"-05:30", {2015, 6, 1, 20, 0, 0}, -(5 * 3600 + 1800)}, {"Europe/Berlin", {2021, 7, 1, 12, 0, 0}, 2 * 3600},
      {"Europe/Berlin", {2021, 3, 28, 2, 30, 0}, 3600},   // in the gap: the offset before it
      {"Europe/Berlin", {2021, 10, 31, 2, 30, 0}, 3600},  // in the fold: the later, standard time
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.local.month) + "-" + std::to_string(c.local.day));
    owner->setStationZone(station, c.zone);
    const int64_t id = measurementAt(c.local, 100);
    const auto [activity, u, start, end, who, zone] = row(*reader, id);
    EXPECT_EQ(zone, c.zone);
    EXPECT_EQ(start, kUnixOf2000 + measurement::toSeconds(c.local) - c.offsetS);
  }
  const auto zones = owner->stationZones();
  ASSERT_EQ(zones.size(), 1u);  // the owner's and the viewer's roles are no stations
  EXPECT_EQ(zones[0].station, station);
  EXPECT_EQ(zones[0].zone, std::optional<std::string>("Europe/Berlin"));

  // A station granted but yet to push is known; other roles may not read the view.
  const std::string later = roles.make("later");
  owner->grantStation(later);
  owner->setStationZone(later, "Asia/Novosibirsk");
  EXPECT_TRUE(privilege(*admin, later, "measurement_view", "SELECT"));
  EXPECT_FALSE(privilege(*admin, other, "measurement_view", "SELECT"));
  EXPECT_FALSE(privilege(*admin, viewer, "station_zone", "INSERT"));

  using Cause = ArchiveFault::Cause;
  ScratchArchive local(Dialect::Sqlite);
  auto station1 = as(server, station), sqlite = local.open();
  const struct {
    Archive* archive;
    std::string station, zone;
    Cause cause;
    const char* words;
  } refused[] = {
      {owner.get(), station, "Mars/Base", Cause::UnknownZone, "неизвестен серверу архива"},
      {owner.get(), station, "europe/berlin", Cause::UnknownZone, "«europe/berlin»"},
      {owner.get(), station, "+03", Cause::UnknownZone, "±чч:мм"},
      {owner.get(), station, "+14:30", Cause::UnknownZone, "±чч:мм"},
      {owner.get(), station, "", Cause::UnknownZone, "±чч:мм"},
      {owner.get(), "nobody", "UTC", Cause::UnknownStation, "нет станции «nobody»"},
      {owner.get(), other, "UTC", Cause::UnknownStation, "прав станции"},
      {station1.get(), station, "UTC", Cause::ZoneNeedsOwner, "только владелец архива"},
      {sqlite.get(), "x", "UTC", Cause::ZonesNeedPostgres, "только у архива PostgreSQL"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.station + " " + c.zone);
    try {
      c.archive->setStationZone(c.station, c.zone);
      ADD_FAILURE() << "set";
    } catch (const ArchiveError& e) {
      EXPECT_EQ(e.fault().cause, c.cause);
      EXPECT_NE(errorText(e).find(c.words), std::string::npos) << errorText(e);
    }
  }
  EXPECT_EQ(std::get<5>(row(*reader, 1)), "Europe/Berlin");  // nothing refused changed it
  admin->exec("DROP OWNED BY " + station + ", " + viewer + ", " + later);
}

}  // namespace
}  // namespace rad::archive::test
