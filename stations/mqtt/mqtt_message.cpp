/*
 * Makes the addresses, topics and JSON payloads for publishing measurements over MQTT, without
 * touching the network. A broker address is parsed into its parts, names from outside are escaped
 * into topic levels, and the measurement, state and Home Assistant discovery messages are written
 * as JSON with their fields in the order they are set. The discovery messages refer to the state
 * topic and to the field names of the state message, so those two have to change together.
 */
#include "stations/mqtt/mqtt_message.h"

#include <charconv>
#include <ctime>

#include "measurement/decode.h"
#include "measurement/time_code.h"
#include "output/json_writer.h"
#include "stations/texts/station_texts.h"

namespace rad::stations::mqtt {

using output::JsonArray;
using output::JsonObject;
using output::JsonValue;

// Takes the address apart from the outside in: scheme, path, user, then host and port. The first
// fault found ends the parse, and `uri` may then be partly filled, so callers must look at `fault`
// first.
UriParse parseBrokerUri(std::string_view text) {
  UriParse r;
  std::string_view rest;
  if (text.starts_with("mqtt://")) {
    rest = text.substr(7);
  } else if (text.starts_with("mqtts://")) {
    rest = text.substr(8);
    r.uri.tls = true;
    // Only the default: a port given in the address replaces it further down. Without TLS the
    // default stays at kMqttPort from BrokerUri.
    r.uri.port = kMqttTlsPort;
  } else {
    r.fault = UriFault::NotMqtt;
    return r;
  }
  if (const auto slash = rest.find('/'); slash != std::string_view::npos) {
    if (slash + 1 != rest.size()) {
      r.fault = UriFault::HasPath;  // the topic prefix is a setting of its own
      return r;
    }
    rest = rest.substr(0, slash);
  }
  // The last '@' separates the user from the host, so a user name may contain one: a@b@host gives
  // user a@b and host host.
  if (const auto at = rest.rfind('@'); at != std::string_view::npos) {
    const std::string_view userInfo = rest.substr(0, at);
    if (userInfo.find(':') != std::string_view::npos) {
      r.fault = UriFault::HasPassword;
      return r;
    }
    r.uri.user = std::string(userInfo);
    rest = rest.substr(at + 1);
  }
  std::string_view host = rest, port;
  // An IPv6 address is full of colons, so it needs brackets to be told from the port: [::1]:1884
  // gives host ::1 and port 1884. After the closing bracket only a colon or the end may follow.
  if (rest.starts_with('[')) {
    const auto close = rest.find(']');
    if (close == std::string_view::npos) {
      r.fault = UriFault::NoHost;
      return r;
    }
    host = rest.substr(1, close - 1);
    if (close + 1 < rest.size()) {
      if (rest[close + 1] != ':') {
        r.fault = UriFault::NoHost;
        return r;
      }
      port = rest.substr(close + 2);
      if (port.empty()) r.fault = UriFault::BadPort;
    }
  } else if (const auto colon = rest.rfind(':'); colon != std::string_view::npos) {
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
    // A colon with nothing after it is a fault, not a request for the default port. It is caught
    // here because an empty `port` below means that none was given.
    if (port.empty()) r.fault = UriFault::BadPort;
  }
  if (r.fault != UriFault::None) return r;
  if (host.empty()) {
    r.fault = UriFault::NoHost;
    return r;
  }
  r.uri.host = std::string(host);
  if (!port.empty()) {
    int p = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), p);
    // from_chars stops at the first character that is no digit, so "1884x" is caught by the end
    // check, a number too large for int by `ec`, and 0, negative numbers and 65536 by the range.
    if (ec != std::errc() || end != port.data() + port.size() || p < 1 || p > 65535) {
      r.fault = UriFault::BadPort;
      return r;
    }
    r.uri.port = p;
  }
  return r;
}

std::string topicPart(std::string_view name) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (const char c : name) {
    // Taken as unsigned because a byte above 0x7f may be negative as a char, and the shift below
    // would then index outside kHex.
    const auto u = static_cast<unsigned char>(c);
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-') {
      out.push_back(c);
    } else {
      // The underscore itself is not among the kept characters, so it marks an escape and nothing
      // else: "a b" becomes a_20b, and "a_20b" becomes a_5f20b.
      out.push_back('_');
      out.push_back(kHex[u >> 4]);
      out.push_back(kHex[u & 15]);
    }
  }
  // An empty name still needs a level of its own. A bare "_" cannot come from any other name, as
  // an escape has two hex digits after it.
  return out.empty() ? "_" : out;
}

bool validPrefix(std::string_view prefix) {
  // The empty test comes first because front() and back() need at least one character. A slash at
  // either end would make an empty level, as would the double slash looked for below.
  if (prefix.empty() || prefix.front() == '$' || prefix.front() == '/' || prefix.back() == '/') return false;
  if (prefix.find("//") != std::string_view::npos) return false;
  for (const char c : prefix) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= ' ' || u >= 0x7f || c == '+' || c == '#') return false;
  }
  return true;
}

std::string targetName(const BrokerUri& uri, std::string_view prefix) {
  const bool v6 = uri.host.find(':') != std::string::npos;
  return std::string(uri.tls ? "mqtts://" : "mqtt://") + (v6 ? "[" + uri.host + "]" : uri.host) + ":" +
         std::to_string(uri.port) + (prefix.empty() ? "" : "/" + std::string(prefix));
}

// The prefix goes in as it is, so it should have passed validPrefix; the station is escaped here.
std::string Topics::availability() const { return prefix + "/" + topicPart(station) + "/availability"; }
std::string Topics::measurements(uint16_t instrument) const {
  return prefix + "/" + topicPart(station) + "/" + std::to_string(instrument) + "/measurement";
}
std::string Topics::state(uint16_t instrument) const {
  return prefix + "/" + topicPart(station) + "/" + std::to_string(instrument) + "/state";
}
// Joined with underscores and not slashes, as it must fit into one topic level and also serves as
// an id. Station cellar and instrument 7 give radon_cellar_7.
std::string Topics::node(uint16_t instrument) const {
  return "radon_" + topicPart(station) + "_" + std::to_string(instrument);
}
std::string Topics::discovery(uint16_t instrument, std::string_view object) const {
  return discoveryPrefix + "/sensor/" + node(instrument) + "/" + std::string(object) + "/config";
}

std::string measurementKey(uint16_t instrument, int64_t startCode) {
  return std::to_string(instrument) + "@" + measurement::codeText(startCode);
}

namespace {

// Unknown activity is a marker value in the archive. It goes out as null, so that a consumer does
// not take the marker for a reading; the uncertainty follows the same rule.
JsonValue activityOf(int64_t a) { return a == measurement::kUnknownActivity ? JsonValue() : JsonValue(a); }
JsonValue uncertaintyOf(int64_t a) {
  return a == measurement::kUnknownActivity ? JsonValue() : JsonValue(measurement::activityError(a));
}

}  // namespace

std::string measurementJson(const std::string& station, const archive::StoredMeasurement& m) {
  const measurement::MeasurementRow& r = m.row;
  JsonObject j;
  j["key"] = measurementKey(r.instrument, r.startCode);
  j["instrument"] = r.instrument;
  j["station"] = station;
  j["start"] = measurement::codeText(r.startCode);
  j["end"] = measurement::codeText(r.endCode);
  j["exposure_s"] = r.exposureS;
  j["activity_bq_m3"] = activityOf(r.activity);
  j["u_bq_m3"] = uncertaintyOf(r.activity);
  j["flags"] = r.flags;
  j["clock"] = "instrument";
  return output::toJson(j, output::KeyOrder::AsWritten);
}

InstrumentState instrumentState(const std::optional<archive::StoredMeasurement>& last, const InstrumentStatus& status,
                                int64_t expireS) {
  InstrumentState s;
  s.last = last;
  s.dataAgeS = status.lastEndAgeS;
  s.state = status.state;
  // Needs both a measurement and a known age; an age equal to the expiry still counts as fresh.
  // stateJson relies on this, as it reads `last` without a check when `fresh` is set.
  s.fresh = last && s.dataAgeS && *s.dataAgeS <= expireS;
  return s;
}

std::string stateJson(const std::string& station, uint16_t instrument, const InstrumentState& s) {
  JsonObject j;
  j["instrument"] = instrument;
  j["station"] = station;
  j["state"] = stateName(s.state);
  const bool fresh = s.fresh;
  // Past the expiry only the value and its uncertainty turn null. The end and the key below still
  // name the latest measurement, so a reader can see what the data stopped at.
  j["activity_bq_m3"] = fresh ? activityOf(s.last->row.activity) : JsonValue();
  j["u_bq_m3"] = fresh ? uncertaintyOf(s.last->row.activity) : JsonValue();
  j["end"] = s.last ? JsonValue(measurement::codeText(s.last->row.endCode)) : JsonValue();
  j["key"] = s.last ? JsonValue(measurementKey(instrument, s.last->row.startCode)) : JsonValue();
  j["data_age_s"] = JsonValue::orNull(s.dataAgeS);
  j["clock"] = "instrument";
  return output::toJson(j, output::KeyOrder::AsWritten);
}

std::vector<DiscoveryConfig> discoveryConfigs(const Topics& topics, uint16_t instrument, const DiscoveryNames& names,
                                              int64_t expireS, std::string_view version) {
  const std::string node = topics.node(instrument);
  JsonObject device;
  {
    JsonArray ids;
    ids.append(node);
    device["identifiers"] = ids;
    device["name"] = names.device;
    device["model"] = names.model;
    device["sw_version"] = std::string(version);
  }
  JsonArray availability;
  {
    JsonObject a;
    a["topic"] = topics.availability();
    a["payload_available"] = kOnline;
    a["payload_not_available"] = kOffline;
    availability.append(a);
  }
  // `name` is a reference into `names`, which is fine as the table does not outlive the call.
  struct Sensor {
    const char* object;
    const std::string& name;
    const char* field;
    const char* unit;
    const char* deviceClass;
  };
  // Home Assistant has no device class for radon: the unit alone says what it is.
  const Sensor sensors[] = {
      {"activity", names.activity, "activity_bq_m3", "Bq/m³", nullptr},
      {"data_age", names.dataAge, "data_age_s", "s", "duration"},
      {"state", names.state, "state", nullptr, "enum"},
  };
  std::vector<DiscoveryConfig> out;
  for (const Sensor& s : sensors) {
    JsonObject c;
    c["name"] = s.name;
    // Built from the node, so it differs between instruments and stations, for example
    // radon_cellar_7_activity. Changing its form would make Home Assistant see new sensors.
    c["unique_id"] = node + "_" + s.object;
    c["object_id"] = node + "_" + s.object;
    c["state_topic"] = topics.state(instrument);
    // Picks one field out of the shared state message: `field` has to be spelled as stateJson
    // writes it.
    c["value_template"] = std::string("{{ value_json.") + s.field + " }}";
    // Only the numeric sensors have a unit, and the state class goes with it; the state is text
    // and gets neither.
    if (s.unit) {
      c["unit_of_measurement"] = s.unit;
      c["state_class"] = "measurement";
    }
    if (s.deviceClass) c["device_class"] = s.deviceClass;
    // An enum sensor lists its possible values, and they must be the same stateName words that
    // stateJson sends. Compared as a string_view because comparing the char pointers would compare
    // addresses.
    if (std::string_view(s.object) == "state") {
      JsonArray options;
      for (State st : {State::Normal, State::Attention, State::Alarm, State::NoData}) options.append(stateName(st));
      c["options"] = options;
    }
    c["availability"] = availability;
    c["expire_after"] = expireS;
    c["device"] = device;
    out.push_back({topics.discovery(instrument, s.object), output::toJson(c, output::KeyOrder::AsWritten)});
  }
  return out;
}

}  // namespace rad::stations::mqtt
