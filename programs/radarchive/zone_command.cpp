/*
 * Optionally stores a new clock zone for one station, then reports every station's zone twice: as
 * tab-separated text and as JSON. The list is read after the change, not before it.
 */
#include "programs/radarchive/zone_command.h"

#include "files/printable_name.h"

namespace rad::programs::radarchive {

void runZone(archive::Archive& archive, const CliOptions& o, std::vector<std::string>& lines,
             output::JsonObject& json) {
  using output::JsonValue;
  if (o.station) {
    // A station given without a zone would dereference an empty option here, so the caller must
    // supply both.
    archive.setStationZone(*o.station, *o.zone);
    lines.push_back("Часы приборов станции «" + files::printableName(*o.station) + "» идут по поясу " +
                    files::printableName(*o.zone) + ": в measurement_view их времена в нём.");
  }
  lines.push_back("станция\tчасовой пояс");
  output::JsonArray list;
  for (const archive::Archive::StationZone& z : archive.stationZones()) {
    lines.push_back(
        files::printableName(z.station) + "\t" +
        (z.zone ? files::printableName(*z.zone) : std::string(archive::kDefaultClockZone) + " (по умолчанию)"));
    output::JsonObject j;
    j["station"] = z.station;
    // An unset zone is reported as the default; zone_set tells it from a stored one.
    j["zone"] = z.zone.value_or(archive::kDefaultClockZone);
    j["zone_set"] = z.zone.has_value();
    list.append(j);
  }
  json["stations"] = list;
  json["station"] = o.station ? JsonValue(*o.station) : JsonValue();
}

}  // namespace rad::programs::radarchive
