/*
 * Gives PostgreSQL roles their rights on the archive: a viewer may read, and a station may also
 * insert chosen columns into the two incoming tables. grant() refuses unfit roles first and then
 * writes the rights in one transaction. convertStations() narrows roles that could insert into
 * archive_file to the same station rights. The two rights helpers put the role into the SQL as it
 * comes, so their callers quote it first.
 */
#include <cctype>

#include "archive/core/archive.h"
#include "archive/core/guarded.h"

namespace rad::archive {

namespace {

// What every role but the owner may read, and what none but the owner may write.
constexpr const char* kReadable =
    "archive_meta, archive_file, measurement, measurement_source, measurement_conflict, measurement_longest,"
    " download_attempt";
// Version 4's, on their own: the stations' clock zones and the view of the measurements.
constexpr const char* kReadableZones = "station_zone, measurement_view";
// What a station gives of a file and of an attempt: never its role or the server's time.
constexpr const char* kHandedInFile =
    "sha256, size, name, added_at, origin, port, computer_time, clock_offset_s, incomplete, bytes";
constexpr const char* kHandedInAttempt =
    "station_id, attempted_at, port, instrument, result, exit_status, clock_offset_s, sha256";

void readRights(Database& db, const std::string& role) {
  // Table rights alone are not enough: without USAGE on the schema PostgreSQL does not let the
  // role reach the tables in it.
  db.exec("GRANT USAGE ON SCHEMA " + db.quoteIdentifier(currentSchema(db)) + " TO " + role);
  db.exec(std::string("GRANT SELECT ON ") + kReadable + " TO " + role);
  db.exec(std::string("GRANT SELECT ON ") + kReadableZones + " TO " + role);
}

void stationRights(Database& db, const std::string& role) {
  // A role of version 1 could insert everywhere.
  db.exec(std::string("REVOKE INSERT, UPDATE, DELETE, TRUNCATE ON ") + kReadable + " FROM " + role);
  readRights(db, role);
  // The column list belongs to INSERT alone: an insert naming another column is refused, while
  // SELECT covers the whole table.
  db.exec(std::string("GRANT SELECT, INSERT (") + kHandedInFile + ") ON incoming_file TO " + role);
  db.exec(std::string("GRANT SELECT, INSERT (") + kHandedInAttempt + ") ON incoming_attempt TO " + role);
}

// Only builds the error; the caller throws it. The role goes in as it was given, unquoted, because
// the note shows it.
ArchiveError refused(Database& db, const std::string& role, ArchiveFault::Grant why) {
  return ArchiveError({.cause = ArchiveFault::Cause::GrantRefused, .where = db.where(), .detail = role, .grant = why});
}

}  // namespace

std::string currentSchema(Database& db) {
  Statement& s = db.prepare("SELECT current_schema()");
  s.step();
  return s.text(0);
}

void Archive::refuseRole(const std::string& role) {
  using Grant = ArchiveFault::Grant;
  if (role.empty()) throw refused(*db_, role, Grant::EmptyName);
  std::string lower;
  // The cast to unsigned char matters: std::tolower is undefined for the negative values that
  // bytes above 127 may have as plain char.
  for (char c : role) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "public") throw refused(*db_, role, Grant::Public);
  // pg_has_role also counts membership, so a role that inherits the rights of the table's or the
  // database's owner is treated as an owner.
  Statement& s = db_->prepare(
      "SELECT r.rolsuper, r.rolbypassrls,"
      " pg_has_role(r.oid, (SELECT relowner FROM pg_class WHERE oid = to_regclass('archive_meta')), 'USAGE')"
      " OR pg_has_role(r.oid, (SELECT datdba FROM pg_database WHERE datname = current_database()), 'USAGE'),"
      " has_schema_privilege(r.oid, current_schema(), 'CREATE')"
      " FROM pg_roles r WHERE r.rolname = ?");
  s.bindText(1, role);
  if (!s.step()) throw refused(*db_, role, Grant::NoSuchRole);
  // Tested before ownership, because pg_has_role is true of a superuser for any role and the
  // reason given would then be Owner.
  if (s.integer(0)) throw refused(*db_, role, Grant::Superuser);
  if (s.integer(2)) throw refused(*db_, role, Grant::Owner);
  if (s.integer(1)) throw refused(*db_, role, Grant::BypassesPolicies);
  // Functions and operators of its own in the archive's schema could stand in for the
  // ones the owner's statements mean.
  if (s.integer(3)) throw refused(*db_, role, Grant::MayCreate);
}

void Archive::grant(const std::optional<std::string>& station, const std::optional<std::string>& viewer) {
  if (db_->dialect() != Dialect::Postgres) throw faultOf(*db_, ArchiveFault::Cause::RolesNeedPostgres);
  guarded(*db_, [&] {
    refuseOlder();
    // Both roles are checked before anything is granted, so an unfit viewer also keeps the station
    // from getting its rights.
    for (const auto* role : {&station, &viewer})
      if (*role) refuseRole(**role);
    Transaction t(*db_);
    if (station) stationRights(*db_, db_->quoteIdentifier(*station));
    if (viewer) readRights(*db_, db_->quoteIdentifier(*viewer));
    t.commit();
    return 0;
  });
}

// Opens no transaction of its own, so it is up to the caller's whether the conversions of several
// roles stand or fall together.
void Archive::convertStations() {
  std::vector<std::string> roles;
  {
    // DISTINCT, because a role can hold INSERT from several grantors. Grantee 0 is PUBLIC, which
    // has no role name to look up, and the table's owner is left out so that it keeps its rights.
    Statement& s = db_->prepare(
        "SELECT DISTINCT a.grantee = 0, CASE WHEN a.grantee = 0 THEN '' ELSE pg_get_userbyid(a.grantee) END"
        " FROM pg_class c, aclexplode(c.relacl) a WHERE c.oid = to_regclass('archive_file')"
        " AND a.privilege_type = 'INSERT' AND a.grantee <> c.relowner");
    while (s.step()) roles.push_back(s.integer(0) ? std::string() : s.text(1));
  }
  for (const std::string& role : roles) {
    if (role.empty())
      db_->exec(std::string("REVOKE INSERT, UPDATE, DELETE, TRUNCATE ON ") + kReadable + " FROM PUBLIC");
    else
      stationRights(*db_, db_->quoteIdentifier(role));
  }
}

}  // namespace rad::archive
