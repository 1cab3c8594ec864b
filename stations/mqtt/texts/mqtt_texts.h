#pragma once
// The words of radarchive publish (Russian): what the broker, the address and the
// credentials file did wrong, and the names Home Assistant shows.
#include <string>

#include "stations/mqtt/mqtt_session.h"

namespace rad::stations::mqtt {

std::string uriFaultText(UriFault fault, const std::string& given);
std::string prefixFaultText(const std::string& given);
std::string credentialsFaultText(const CredentialsRead& r, const std::string& path);
// `broker` as shown (no credential).
std::string sessionFaultText(const SessionError& e, const std::string& broker, int timeoutS);
std::string remainderText();  // the rest goes at the next run
DiscoveryNames discoveryNames(const std::string& station, uint16_t instrument);

}  // namespace rad::stations::mqtt
