#include <regex>

#include "archive/core/archive.h"
#include "archive/core/guarded.h"

namespace rad::archive {

namespace {

// A fixed offset east of UTC, ±hh:mm, as far as any zone's: -12:00 … +14:00.
bool fixedOffset(const std::string& zone) {
  static const std::regex form("[+-][0-9]{2}:[0-5][0-9]");
  if (!std::regex_match(zone, form)) return false;
  const int minutes = std::stoi(zone.substr(1, 2)) * 60 + std::stoi(zone.substr(4));
  return minutes <= (zone[0] == '+' ? 14 * 60 : 12 * 60);
}

// Every station the archive knows: the roles its files and attempts name, and those
// granted a station's rights (which may set a zone before their first push).
constexpr const char* kStations =
    "SELECT station FROM archive_file WHERE station IS NOT NULL"
    " UNION SELECT station FROM download_attempt WHERE station IS NOT NULL"
    " UNION SELECT r.rolname FROM pg_roles r WHERE has_any_column_privilege(r.oid, 'incoming_file', 'INSERT')"
    " AND r.rolname NOT LIKE 'pg\\_%' AND NOT r.rolsuper AND NOT pg_has_role(r.oid, (SELECT relowner FROM pg_class"
    " WHERE oid = to_regclass('archive_meta')), 'USAGE')";

}  // namespace

std::vector<Archive::StationZone> Archive::stationZones() {
  if (db_->dialect() != Dialect::Postgres) throw faultOf(*db_, ArchiveFault::Cause::ZonesNeedPostgres);
  return guarded(*db_, [&] {
    refuseOlder();
    std::vector<StationZone> out;
    Statement& s = db_->prepare(std::string("SELECT k.station, z.zone FROM (") + kStations +
                                " UNION SELECT station FROM station_zone) k(station)"
                                " LEFT JOIN station_zone z ON z.station = k.station ORDER BY 1");
    while (s.step()) out.push_back({s.text(0), s.isNull(1) ? std::nullopt : std::optional(s.text(1))});
    return out;
  });
}

void Archive::setStationZone(const std::string& station, const std::string& zone) {
  if (db_->dialect() != Dialect::Postgres) throw faultOf(*db_, ArchiveFault::Cause::ZonesNeedPostgres);
  guarded(*db_, [&] {
    refuseOlder();
    if (!ownsArchive()) throw faultOf(*db_, ArchiveFault::Cause::ZoneNeedsOwner);
    auto refused = [&](ArchiveFault::Cause cause, const std::string& what) {
      return ArchiveError({.cause = cause, .where = db_->where(), .detail = what});
    };
    if (!fixedOffset(zone)) {
      Statement& s = db_->prepare("SELECT 1 FROM pg_timezone_names WHERE name = ?");
      s.bindText(1, zone);
      // A name that looks like an offset is one for PostgreSQL, read the POSIX way.
      if (zone.starts_with('+') || zone.starts_with('-') || !s.step())
        throw refused(ArchiveFault::Cause::UnknownZone, zone);
    }
    Transaction t(*db_);
    {
      Statement& s = db_->prepare(std::string("SELECT 1 FROM (") + kStations + ") k(station) WHERE station = ?");
      s.bindText(1, station);
      if (!s.step()) throw refused(ArchiveFault::Cause::UnknownStation, station);
    }
    Statement& s = db_->prepare(
        "INSERT INTO station_zone (station, zone) VALUES (?, ?) ON CONFLICT (station) DO UPDATE SET zone = "
        "excluded.zone");
    s.bindText(1, station);
    s.bindText(2, zone);
    s.step();
    t.commit();
    return 0;
  });
}

}  // namespace rad::archive
