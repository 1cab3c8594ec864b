// The broker's address, the topics' escaping, the credentials file's rules and the
// messages' figures, without a broker.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <set>

#include "measurement/decode.h"
#include "stations/mqtt/mqtt_message.h"
#include "stations/mqtt/mqtt_session.h"
#include "stations/mqtt/texts/mqtt_texts.h"
#include "tests/support/temp_dir.h"

namespace rad::stations::mqtt {
namespace {

TEST(BrokerUri, TakesHostPortAndUserButNeverAPassword) {
  struct Case {
    const char* text;
    UriFault fault;
    const char* host;
    int port;
    bool tls;
    const char* user;
  } cases[] = {
      {"mqtt://broker", UriFault::None, "broker", 1883, false, ""},
      {"mqtts://broker", UriFault::None, "broker", 8883, true, ""},
      {"mqtt://broker:1884/", UriFault::None, "broker", 1884, false, ""},
      {"mqtt://station@broker", UriFault::None, "broker", 1883, false, "station"},
      {"mqtt://[::1]:1885", UriFault::None, "::1", 1885, false, ""},
      {"mqtt://station:secret@broker", UriFault::HasPassword},
      {"mqtt://:secret@broker", UriFault::HasPassword},
      {"http://broker", UriFault::NotMqtt},
      {"broker:1883", UriFault::NotMqtt},
      {"mqtt://", UriFault::NoHost},
      {"mqtt://:1883", UriFault::NoHost},
      {"mqtt://broker:0", UriFault::BadPort},
      {"mqtt://broker:65536", UriFault::BadPort},
      {"mqtt://broker:", UriFault::BadPort},
      {"mqtt://broker:18x", UriFault::BadPort},
      {"mqtt://broker/radon", UriFault::HasPath},
  };
  for (const Case& c : cases) {
    const UriParse r = parseBrokerUri(c.text);
    EXPECT_EQ(r.fault, c.fault) << c.text;
    if (c.fault != UriFault::None) continue;
    EXPECT_EQ(r.uri.host, c.host) << c.text;
    EXPECT_EQ(r.uri.port, c.port) << c.text;
    EXPECT_EQ(r.uri.tls, c.tls) << c.text;
    EXPECT_EQ(r.uri.user, c.user) << c.text;
  }
  // The mark's name holds neither the user nor anything the broker was given to log in.
  EXPECT_EQ(targetName(parseBrokerUri("mqtt://station@broker:1884").uri, "radon/a"), "mqtt://broker:1884/radon/a");
  EXPECT_EQ(targetName(parseBrokerUri("mqtts://[::1]").uri, "radon"), "mqtts://[::1]:8883/radon");
}

TEST(Topics, NoNameChangesTheirStructure) {
  const std::vector<std::string> names = {"home", "a/b", "a_2fb", "+",    "#",  "$SYS", "",
                                          "_",    "a b", "дом",   "a\nb", "a_", "a/",   "a_2f"};
  std::set<std::string> parts;
  for (const std::string& n : names) {
    const std::string p = topicPart(n);
    EXPECT_FALSE(p.empty()) << n;
    EXPECT_EQ(p.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-"),
              std::string::npos)
        << n << " → " << p;
    parts.insert(p);
  }
  EXPECT_EQ(parts.size(), names.size()) << "two names share their topics";
  EXPECT_EQ(topicPart("home-1"), "home-1");

  Topics t;
  t.prefix = "site/radon";
  t.station = "a/b";
  EXPECT_EQ(t.availability(), "site/radon/a_2fb/availability");
  EXPECT_EQ(t.measurements(7), "site/radon/a_2fb/7/measurement");
  EXPECT_EQ(t.discovery(7, "activity"), "homeassistant/sensor/radon_a_2fb_7/activity/config");

  for (const char* good : {"radon", "site/radon", "a-b_c.d"}) EXPECT_TRUE(validPrefix(good)) << good;
  for (const char* bad : {"", "/radon", "radon/", "a//b", "a/+/b", "radon/#", "$SYS", "a b", "дом"})
    EXPECT_FALSE(validPrefix(bad)) << bad;
}

TEST(Credentials, OnlyTheOwnerMayReadTheFile) {
  rad::test::TempDir dir;
  auto write = [&](const std::string& name, const std::string& text, mode_t mode) {
    const std::string p = dir.pathOf(name);
    std::ofstream(p) << text;
    ::chmod(p.c_str(), mode);
    return p;
  };
  const std::string good = "# broker\nuser station\npassword  two words\n";
  struct Case {
    std::string path;
    CredentialsFault fault;
    int line;
  } cases[] = {
      {write("private", good, 0600), CredentialsFault::None, 0},
      {write("read-only", good, 0400), CredentialsFault::None, 0},
      {write("group", good, 0640), CredentialsFault::NotPrivate, 0},
      {write("others", good, 0604), CredentialsFault::NotPrivate, 0},
      {dir.pathOf("missing"), CredentialsFault::Unreadable, 0},
      {write("typo", "user station\npasword x\n", 0600), CredentialsFault::Malformed, 2},
      {write("no-user", "password x\n", 0600), CredentialsFault::Malformed, 0},
  };
  ::symlink(dir.pathOf("private").c_str(), dir.pathOf("link").c_str());
  for (const Case& c : cases) {
    const CredentialsRead r = readCredentials(c.path);
    EXPECT_EQ(r.fault, c.fault) << c.path;
    if (c.fault == CredentialsFault::Malformed && c.line) EXPECT_EQ(r.line, c.line) << c.path;
    if (c.fault == CredentialsFault::NotPrivate) EXPECT_NE(r.mode & 077, 0u) << c.path;
    if (c.fault == CredentialsFault::None) {
      EXPECT_EQ(r.credentials.user, "station");
      EXPECT_EQ(r.credentials.password, "two words");
    }
  }
  // Through a link, whose own mode says nothing of the file's; a FIFO or a folder is
  // refused without blocking, each said for what it is.
  ::mkfifo(dir.pathOf("fifo").c_str(), 0600);
  for (const auto& [name, reason] :
       {std::pair("link", "это символическая ссылка"), std::pair("fifo", "это канал (FIFO)"),
        std::pair(".", "это папка"), std::pair("missing", "нет такого файла")}) {
    const CredentialsRead r = readCredentials(dir.pathOf(name));
    EXPECT_EQ(r.fault, CredentialsFault::Unreadable) << name;
    EXPECT_NE(credentialsFaultText(r, name).find(reason), std::string::npos) << credentialsFaultText(r, name);
  }
}

archive::StoredMeasurement measured(int64_t activity, std::optional<int64_t> endS) {
  archive::StoredMeasurement m;
  m.row.instrument = 12;
  m.row.startCode = 100;
  m.row.endCode = 200;
  m.row.activity = activity;
  m.row.endS = endS;
  return m;
}

TEST(Messages, CarryTheMeasurementsOwnUncertaintyAndAge) {
  const std::string j = measurementJson("home", measured(340, 1000));
  EXPECT_NE(j.find("\"activity_bq_m3\":340,\"u_bq_m3\":" + std::to_string(measurement::activityError(340))),
            std::string::npos)
      << j;
  EXPECT_NE(j.find("\"key\":\"" + measurementKey(12, 100) + "\""), std::string::npos) << j;
  const std::string unknown = measurementJson("home", measured(measurement::kUnknownActivity, std::nullopt));
  EXPECT_NE(unknown.find("\"activity_bq_m3\":null,\"u_bq_m3\":null"), std::string::npos) << unknown;

  // The status core's age and state; the value shown only while the age is within the expiry.
  InstrumentStatus row;
  row.lastEndAgeS = 3660;
  row.state = State::Attention;
  const InstrumentState fresh = instrumentState(measured(340, 1000), row, 3660);
  EXPECT_TRUE(fresh.fresh);
  const InstrumentState stale = instrumentState(measured(340, 1000), row, 3659);
  EXPECT_FALSE(stale.fresh);
  const std::string freshJson = stateJson("home", 12, fresh);
  EXPECT_NE(freshJson.find("\"state\":\"attention\""), std::string::npos) << freshJson;
  EXPECT_NE(freshJson.find("\"activity_bq_m3\":340"), std::string::npos) << freshJson;
  EXPECT_NE(freshJson.find("\"data_age_s\":3660"), std::string::npos) << freshJson;
  EXPECT_NE(stateJson("home", 12, stale).find("\"activity_bq_m3\":null"), std::string::npos);
  InstrumentStatus empty;
  empty.state = State::NoData;
  const InstrumentState none = instrumentState(std::nullopt, empty, 3600);
  EXPECT_FALSE(none.fresh);
  EXPECT_NE(stateJson("home", 12, none).find("\"state\":\"no_data\",\"activity_bq_m3\":null"), std::string::npos);
}

}  // namespace
}  // namespace rad::stations::mqtt
