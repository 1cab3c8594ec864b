#pragma once
// What radarchive publish says to an MQTT broker: the broker's address, the topics, the
// messages (JSON) and Home Assistant's discovery. Plain C++: no Qt, no libmosquitto;
// texts for people come in from the caller.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "archive/core/archive.h"
#include "stations/core/station_status.h"

namespace rad::stations::mqtt {

inline constexpr int kMqttPort = 1883;
inline constexpr int kMqttTlsPort = 8883;

// mqtt://HOST[:PORT] or mqtts://HOST[:PORT] (TLS); a user name may come before the host,
// a password never (it belongs in the credentials file).
struct BrokerUri {
  bool tls = false;
  std::string host;
  int port = kMqttPort;
  std::string user;  // empty: from the credentials file, if any
};
enum class UriFault { None, NotMqtt, HasPassword, NoHost, BadPort, HasPath };
struct UriParse {
  BrokerUri uri;
  UriFault fault = UriFault::None;
};
UriParse parseBrokerUri(std::string_view text);

// One level of a topic (and a Home Assistant id) from a name that comes from outside:
// ASCII letters, digits and '-' kept, every other byte as _XX (its hex), so no name
// can add a level or a wildcard, and two names never give the same part.
std::string topicPart(std::string_view name);
// A topic prefix as given: levels of printable ASCII without '+', '#', none empty, not
// starting with '$' (the broker's own).
bool validPrefix(std::string_view prefix);

// What the mark is kept under: the broker and the prefix, never a credential.
std::string targetName(const BrokerUri& uri, std::string_view prefix);

struct Topics {
  std::string prefix = "radon";
  std::string discoveryPrefix = "homeassistant";
  std::string station;  // as named; escaped in the topics

  std::string availability() const;                     // PREFIX/STATION/availability
  std::string measurements(uint16_t instrument) const;  // PREFIX/STATION/N/measurement
  std::string state(uint16_t instrument) const;         // PREFIX/STATION/N/state
  // homeassistant/sensor/NODE/OBJECT/config, NODE = radon_STATION_N.
  std::string discovery(uint16_t instrument, std::string_view object) const;
  std::string node(uint16_t instrument) const;
};

inline constexpr const char* kOnline = "online";
inline constexpr const char* kOffline = "offline";

// The key a consumer deduplicates on: the instrument and the start on its clock.
std::string measurementKey(uint16_t instrument, int64_t startCode);
// One measurement as it is published (the README's table).
std::string measurementJson(const std::string& station, const archive::StoredMeasurement& m);

// An instrument's state as it is published: the status core's (its state, and its last
// measurement's age on the instrument's clock), and the latest measurement with an
// activity, whose value is shown while that age is within the expiry.
struct InstrumentState {
  std::optional<archive::StoredMeasurement> last;  // the latest measurement with an activity
  std::optional<int64_t> dataAgeS;                 // the status core's age of the last measurement
  State state = State::NoData;
  bool fresh = false;  // dataAgeS within the expiry: the activity is the present one
};
InstrumentState instrumentState(const std::optional<archive::StoredMeasurement>& last, const InstrumentStatus& status,
                                int64_t expireS);
// The retained state message: the activity (null past the expiry, never a value grown old),
// its U, the end, the data age and the state.
std::string stateJson(const std::string& station, uint16_t instrument, const InstrumentState& s);

// The words Home Assistant shows (from the texts library).
struct DiscoveryNames {
  std::string device, activity, dataAge, state, model;
};
// The three retained configurations of an instrument's sensors, in order: activity,
// data age, state. `expireS`: Home Assistant marks a sensor unavailable after it.
struct DiscoveryConfig {
  std::string topic, json;
};
std::vector<DiscoveryConfig> discoveryConfigs(const Topics& topics, uint16_t instrument, const DiscoveryNames& names,
                                              int64_t expireS, std::string_view version);

}  // namespace rad::stations::mqtt
