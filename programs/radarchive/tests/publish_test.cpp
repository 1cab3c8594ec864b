// radarchive publish against a real mosquitto started here: every measurement once
// acknowledged, whatever broke in between; the faults said, with their statuses, in
// time; Home Assistant's discovery and the station's last will. On both backends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "archive/tests/scratch_archive.h"
#include "measurement/rad_writer.h"
#include "programs/radarchive/command_line.h"
#include "stations/mqtt/mqtt_message.h"
#include "stations/mqtt/mqtt_session.h"
#include "stations/mqtt/tests/mosquitto_broker.h"
#include "tests/support/temp_dir.h"

namespace rad::stations::mqtt::test {
namespace {

using archive::Dialect;
using archive::test::ScratchArchive;
using Clock = std::chrono::steady_clock;
namespace ra = programs::radarchive;

// The publishing side logs in as kStation and the subscribers as kWatcher, so what arrives is seen
// through a second account.
const User kStation{"station", "s3cret-word", "radon"};
const User kWatcher{"watcher", "w4tch", ""};
constexpr int kInstruments = 3;
// Three instruments of 960 give 2880 measurements, far more than the 500 messages after which the
// cut-off test stops the flow; lowered too far, that test would no longer break off midway.
constexpr int kDays = 40;  // hourly: 960 measurements an instrument

// What one finished run left behind. The status stays -1 when the process was ended by a signal
// instead of exiting.
struct Ran {
  int status = -1;
  std::string out, err;
  double seconds = 0;
};

// Text that is not a JSON object gives an empty one, whose fields then read as an empty string, 0
// or null instead of raising an error.
QJsonObject json(const std::string& text) { return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object(); }

// Each test gets its own broker, archive and folder. Runs share one pair of output files and one
// start time, so a run must be finished before the next is spawned.
class PublishTest : public ::testing::TestWithParam<Dialect> {
 protected:
  void SetUp() override {
    // Checked before anything is built: a skip in SetUp returns from it at once, and the test's
    // body is then not run.
    if (tool("mosquitto").empty() || tool("mosquitto_passwd").empty())
      GTEST_SKIP() << "mosquitto is not installed (scripts/deps.sh installs it)";
    // Passable for the broker's own user (root's mosquitto becomes it).
    ::chmod(dir_.path.c_str(), 0711);
    broker_ = std::make_unique<Broker>(dir_.path / "broker", std::vector<User>{kStation, kWatcher});
    ASSERT_TRUE(broker_->ready());
    ASSERT_TRUE(broker_->start()) << "mosquitto did not start";
    archive_ = std::make_unique<ScratchArchive>(GetParam());
    auto a = archive_->open();
    for (int i = 0; i < kInstruments; ++i) {
      measurement::RadWriter w(static_cast<uint16_t>(2000 + i), 250);
      w.beginBlock(1, 2010);
      // Months are cut to 28 days so that every date exists: d=28 is 28 January, d=29 is 1
      // February and d=40 is 12 February.
      for (int d = 1; d <= kDays; ++d)
        for (int h = 0; h < 24; ++h) w.record({2010, 1 + (d - 1) / 28, 1 + (d - 1) % 28, h, 0, 0});
      w.endBlock();
      // The writer's bytes are passed as a pointer and a length because the file is binary and may
      // hold zero bytes.
      a->addFile({reinterpret_cast<const char*>(w.bytes().data()), w.size()}, "f" + std::to_string(i) + ".rad", {}, 0);
      // The expected keys are built from what the archive gives back, not from the dates written
      // above, so they carry the start codes the archive itself holds.
      for (const auto& m : a->measurements(static_cast<uint16_t>(2000 + i), std::nullopt, std::nullopt))
        keys_.insert(measurementKey(m.row.instrument, m.row.startCode));
    }
    credentials_ = writeCredentials("credentials", kStation.password, 0600);
  }
  // Writes a credentials file for the station's account. The mode is set by chmod after writing,
  // so it is exact whatever the umask; the faults test relies on this to get a file that others
  // may read.
  std::string writeCredentials(const std::string& name, const std::string& password, mode_t mode) {
    const std::string path = dir_.pathOf(name);
    std::ofstream(path) << "# the broker's account\nuser " << kStation.name << "\npassword " << password << "\n";
    ::chmod(path.c_str(), mode);
    return path;
  }
  // Port 0 stands for the fixture's broker; another port leads to a proxy or to a port where
  // nobody listens.
  std::string uri(int port = 0) const { return "mqtt://127.0.0.1:" + std::to_string(port ? port : broker_->port()); }
  std::vector<std::string> publish(std::vector<std::string> extra = {}) const {
    // The order matters: the cut-off test replaces the broker's address by its position, index 4.
    // Further options go to the end, behind the subcommand.
    std::vector<std::string> args{"--db",      archive_->name(), "publish",       "--mqtt",    uri(),
                                  "--station", "home",           "--credentials", credentials_};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }
  // Starts radarchive without waiting, so that a test can act on the broker while the run goes on.
  // The output files are truncated here, which loses the output of an earlier run not yet read by
  // finish().
  pid_t spawn(const std::vector<std::string>& args) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int out = ::open(dir_.pathOf("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int err = ::open(dir_.pathOf("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(out, 1);
      ::dup2(err, 2);
      // execv wants pointers to non-const characters but does not change them. The strings belong
      // to args, which outlives the call.
      std::vector<char*> argv{const_cast<char*>(RADARCHIVE)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(RADARCHIVE, argv.data());
      ::_exit(127);
    }
    started_ = Clock::now();
    return pid;
  }
  // Waits for the run first and reads its files afterwards, so the output is complete. The time
  // runs from the return of fork to the end of that reading.
  Ran finish(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    auto slurp = [](const std::string& p) {
      std::ifstream in(p);
      return std::string(std::istreambuf_iterator<char>(in), {});
    };
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(dir_.pathOf("stdout")), slurp(dir_.pathOf("stderr")),
            std::chrono::duration<double>(Clock::now() - started_).count()};
  }
  Ran run(const std::vector<std::string>& args) { return finish(spawn(args)); }

  // The measurements received by key; a key that came twice must have come the same.
  std::map<std::string, std::string> byKey(Subscriber& sub, int* count = nullptr) {
    std::map<std::string, std::string> out;
    int n = 0;
    for (const Received& r : sub.received()) {
      // States and other topics the subscriber also hears are passed over, so the count holds
      // measurements alone.
      if (!r.topic.ends_with("/measurement")) continue;
      ++n;
      const std::string key = json(r.payload)["key"].toString().toStdString();
      // emplace keeps the payload that came first; a repeat leaves the map as it is and is
      // compared with that first one. The count has gone up for both, so count minus map size is
      // the number of repeats.
      const auto [it, fresh] = out.emplace(key, r.payload);
      EXPECT_TRUE(fresh || it->second == r.payload) << "key " << key << " came twice, differently";
    }
    if (count) *count = n;
    return out;
  }
  std::set<std::string> keysOf(const std::map<std::string, std::string>& m) {
    std::set<std::string> out;
    for (const auto& [k, v] : m) out.insert(k);
    return out;
  }
  int states(Subscriber& sub) {
    int n = 0;
    // The comparison adds 1 or 0. A discovery topic ending in /state/config is not counted.
    for (const Received& r : sub.received()) n += r.topic.ends_with("/state");
    return n;
  }

  // Declared first and therefore destroyed last: the broker and the archive are gone before the
  // folder under them is removed.
  rad::test::TempDir dir_;
  std::unique_ptr<Broker> broker_;
  std::unique_ptr<ScratchArchive> archive_;
  std::set<std::string> keys_;
  std::string credentials_;
  Clock::time_point started_;
};

TEST_P(PublishTest, EverythingArrivesOnceAcknowledgedAfterTheBrokerDiesMidway) {
  Subscriber sub(broker_->port(), kWatcher, {"radon/+/+/measurement", "radon/+/+/state"});
  // The subscription must stand before the first run starts, or measurements sent earlier would
  // pass the subscriber by and look lost.
  ASSERT_TRUE(sub.subscribed());
  // The run reaches the broker through a proxy that passes on its first 500 messages
  // only; once the broker has passed all it got on, it dies. The run is cut off with
  // most of its measurements unsent or unacknowledged, and nothing the broker
  // acknowledged dies with it (a broker's own memory is no part of the test).
  Proxy proxy(broker_->port());
  proxy.cutAfter(500);
  const auto viaProxy = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = publish(extra);
    // Index 4 is the value of --mqtt in the list publish() builds.
    args[4] = uri(proxy.port());
    return args;
  };
  // The timeout is set well above the 10 seconds allowed below, so a run that merely waited it out
  // would fail the check on time.
  const pid_t publisher = spawn(viaProxy({"--timeout", "20s"}));
  ASSERT_TRUE(waitFor([&] { return proxy.holding(); }));
  // Compared with the measurements the proxy let through, not with 500, because that limit counts
  // messages of every kind. Killing the broker before the subscriber has them all could lose some
  // that were already acknowledged to the publisher, and these would not be sent again.
  ASSERT_TRUE(waitFor([&] { return static_cast<int>(byKey(sub).size()) == proxy.measurementsPassed(); }));
  broker_->kill(SIGKILL);
  const Ran cut = finish(publisher);
  EXPECT_EQ(cut.status, ra::kExitBrokerLost) << cut.err;
  EXPECT_NE(cut.err.find("соединение разорвано"), std::string::npos) << cut.err;
  EXPECT_NE(cut.err.find("при следующем запуске"), std::string::npos) << cut.err;
  EXPECT_LT(cut.seconds, 10) << "a broken connection is noticed at once, not after the timeout";
  const std::size_t before = byKey(sub).size();
  // Guards the test itself: had everything arrived before the kill, the second run would have
  // nothing left to prove.
  EXPECT_LT(before, keys_.size()) << "the broker died after everything had gone";

  proxy.cutAfter(-1);
  // The proxy and the subscriber hold the port they were given at the start, so the broker has to
  // come back on the same one.
  ASSERT_TRUE(broker_->start());
  // Waits for the second subscription, the one made after the restart; the next run must not start
  // before it.
  ASSERT_TRUE(sub.subscribed(2));
  // Taken after the new subscription, so states that came earlier do not satisfy the waits below.
  const int statesBefore = states(sub);
  const Ran rest = run(viaProxy({}));
  ASSERT_EQ(rest.status, 0) << rest.err;
  // The state goes after an instrument's measurements: once all are there, so is the rest.
  ASSERT_TRUE(waitFor([&] { return states(sub) >= statesBefore + kInstruments; }));
  // Counts arrivals over both runs, repeats included: with 2880 keys, the limit below lets at most
  // 3180 arrivals through.
  int count = 0;
  EXPECT_EQ(keysOf(byKey(sub, &count)), keys_) << "none missing, none invented";
  // At least once on the wire: only what was unacknowledged when the broker died comes again.
  EXPECT_LE(count - static_cast<int>(keys_.size()), 300);

  // Nothing new: nothing sent, only the states once more.
  const Ran again = run(viaProxy({"--json"}));
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(json(again.out)["published"].toInt(), 0);
  // Two runs have finished since statesBefore was taken, each with one state per instrument: 2 × 3
  // = 6 more. Waiting for the last states also gives any measurement sent wrongly the time to
  // arrive before the count.
  ASSERT_TRUE(waitFor([&] { return states(sub) >= statesBefore + 2 * kInstruments; }));
  int countAfter = 0;
  byKey(sub, &countAfter);
  EXPECT_EQ(countAfter, count);
}

TEST_P(PublishTest, FaultsAreSaidInTimeWithTheirStatusAndLoseNothing) {
  Subscriber sub(broker_->port(), kWatcher, {"radon/#"});
  ASSERT_TRUE(sub.subscribed());
  // The two files differ from the good one in one respect each: this one has a wrong password but
  // a proper mode, the next the right password but a mode open to others. Each refusal can thus
  // have one cause.
  const std::string wrong = writeCredentials("wrong", "not-the-password", 0600);
  const std::string open = writeCredentials("open", kStation.password, 0644);
  const std::string closed = uri(freePort());
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    const char* says;
  } cases[] = {
      {"a wrong password",
       {"--db", archive_->name(), "publish", "--mqtt", uri(), "--credentials", wrong},
       ra::kExitBrokerRefused,
       "отказал во входе"},
      {"a closed port",
       {"--db", archive_->name(), "publish", "--mqtt", closed, "--credentials", credentials_},
       ra::kExitBrokerUnreachable,
       "недоступен"},
      {"a password in the address",
       {"--db", archive_->name(), "publish", "--mqtt",
        "mqtt://" + kStation.name + ":" + kStation.password + "@127.0.0.1:" + std::to_string(broker_->port())},
       ra::kExitUsage,
       "в файле --credentials"},
      {"a credentials file others may read",
       {"--db", archive_->name(), "publish", "--mqtt", uri(), "--credentials", open},
       ra::kExitUsage,
       "chmod 600"},
  };
  // Each case must fail with its own status and words, and quickly. The password must not appear
  // in the message even where it stood in the address given.
  for (const Case& c : cases) {
    const Ran r = run(c.args);
    EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.what << "\n" << r.err;
    EXPECT_EQ(r.err.find(kStation.password), std::string::npos) << c.what << ": the password is shown";
    EXPECT_LT(r.seconds, 5) << c.what;
  }
  // A broker that takes the connection and never answers: given up after --timeout.
  broker_->kill(SIGSTOP);
  // The stopped broker's listening socket still belongs to the kernel, which completes the TCP
  // connection. The run therefore connects and then waits for an answer that does not come, unlike
  // with the closed port.
  const Ran silent = run(publish({"--timeout", "2s"}));
  // Woken before the checks, because the good run below needs this broker again.
  broker_->kill(SIGCONT);
  EXPECT_EQ(silent.status, ra::kExitBrokerUnreachable) << silent.err;
  EXPECT_NE(silent.err.find("не ответил за 2 с"), std::string::npos) << silent.err;
  // The lower bound shows that the run really waited for its 2 seconds, the upper one that it then
  // gave up.
  EXPECT_GE(silent.seconds, 1.5);
  EXPECT_LT(silent.seconds, 6);

  // None of them marked anything: the next run sends it all.
  const Ran good = run(publish());
  ASSERT_EQ(good.status, 0) << good.err;
  ASSERT_TRUE(waitFor([&] { return states(sub) >= kInstruments; }));
  // Equality with the full set shows that no failed run had marked a measurement as sent: a marked
  // one would be missing here.
  EXPECT_EQ(keysOf(byKey(sub)), keys_);
}

TEST_P(PublishTest, HomeAssistantFindsTheSensorsAndSeesTheStationGo) {
  // A station's name with a topic's every special character stays one level.
  const std::string station = "a/b+#c";
  const Ran r = run({"--db", archive_->name(), "publish", "--mqtt", uri(), "--station", station, "--credentials",
                     credentials_, "--instrument", "2001", "--expire-after", "2h"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Retained: a consumer that comes later has them all.
  Subscriber later(broker_->port(), kWatcher, {"homeassistant/#", "radon/#"});
  ASSERT_TRUE(later.subscribed());
  const std::string part = topicPart(station);
  // A slash left in the name would add a topic level, and + or # are wildcards that MQTT forbids
  // in a topic published to.
  ASSERT_EQ(part.find_first_of("/+#"), std::string::npos);
  const std::string availability = "radon/" + part + "/availability";
  ASSERT_TRUE(later.has([&](const Received& m) { return m.topic == availability && m.payload == kOnline; }));
  std::map<std::string, QJsonObject> configs;
  // Keyed by topic, so a config that comes twice counts once. Only messages flagged as retained
  // are taken, since that flag shows the broker had stored them for late subscribers.
  ASSERT_TRUE(waitFor([&] {
    for (const Received& m : later.received())
      if (m.topic.starts_with("homeassistant/") && m.retained) configs[m.topic] = json(m.payload);
    return configs.size() == 3;
  }));
  // The same name serves as a level of the discovery topics and as the device identifier, by which
  // Home Assistant groups the three sensors into one device.
  const std::string node = "radon_" + part + "_2001";
  // Indexing adds an empty object for a topic that did not come, so a config under a wrong name
  // fails the comparisons below instead of crashing.
  const QJsonObject activity = configs["homeassistant/sensor/" + node + "/activity/config"];
  EXPECT_EQ(activity["unit_of_measurement"].toString(), "Bq/m³");
  EXPECT_EQ(activity["state_class"].toString(), "measurement");
  EXPECT_EQ(configs["homeassistant/sensor/" + node + "/data_age/config"]["device_class"].toString(), "duration");
  EXPECT_EQ(configs["homeassistant/sensor/" + node + "/state/config"]["device_class"].toString(), "enum");
  const std::string stateTopic = "radon/" + part + "/2001/state";
  for (const auto& [topic, c] : configs) {
    // The 2h of --expire-after is published in seconds: 2 × 3600 = 7200.
    EXPECT_EQ(c["expire_after"].toInt(), 7200) << topic;
    EXPECT_EQ(c["state_topic"].toString().toStdString(), stateTopic) << topic;
    EXPECT_EQ(c["availability"].toArray()[0].toObject()["topic"].toString().toStdString(), availability) << topic;
    EXPECT_EQ(c["device"].toObject()["identifiers"].toArray()[0].toString().toStdString(), node) << topic;
  }
  const QJsonArray options = configs["homeassistant/sensor/" + node + "/state/config"]["options"].toArray();
  EXPECT_EQ(options, QJsonArray({"normal", "attention", "alarm", "no_data"}));
  // The state, retained, as radarchive status judges it; the measurements of 2010 are
  // long past the expiry, so no value is shown.
  const Ran status = run({"--db", archive_->name(), "--json", "status", "--instrument", "2001"});
  const QJsonObject row = json(status.out)["instruments"].toArray()[0].toObject();
  // Stops here if status gave no row; two missing states would otherwise compare as equal empty
  // strings.
  ASSERT_FALSE(row["state"].toString().isEmpty()) << status.out << status.err;
  ASSERT_TRUE(later.has([&](const Received& m) { return m.topic == stateTopic && m.retained; }));
  for (const Received& m : later.received())
    if (m.topic == stateTopic) {
      const QJsonObject s = json(m.payload);
      EXPECT_EQ(s["state"].toString(), row["state"].toString());
      EXPECT_TRUE(s["activity_bq_m3"].isNull());
      EXPECT_GT(s["data_age_s"].toDouble(), 7200);
      // The same age, read a moment later by status.
      EXPECT_LE(s["data_age_s"].toDouble(), row["last_end_age_s"].toDouble());
      // The state was published before status ran, so its age may be smaller, by less than 120
      // seconds. For a row age of 500000100 it must lie above 499999980 and not above 500000100.
      EXPECT_GT(s["data_age_s"].toDouble(), row["last_end_age_s"].toDouble() - 120);
    }

  // Killed while connected: the broker says the station is offline for it.
  int ready[2];
  // The child writes one byte once the broker has acknowledged its online message, so the parent
  // kills a session known to be connected.
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    SessionSettings s;
    s.uri = parseBrokerUri(uri()).uri;
    s.credentials = Credentials{kStation.name, kStation.password};
    Topics topics;
    topics.station = station;
    // The will is handed over when the session opens; the broker keeps it and publishes it itself
    // if the connection ends without a proper disconnect.
    s.willTopic = topics.availability();
    s.willPayload = kOffline;
    SessionError e;
    auto session = Session::open(s, e);
    if (!session || !session->publish(topics.availability(), kOnline, true, e) || !session->awaitAcknowledged(e))
      ::_exit(1);
    (void)::write(ready[1], "x", 1);
    // The child keeps the session open until SIGKILL, which runs no destructor, so no disconnect
    // is sent that would cancel the will.
    for (;;) ::pause();
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_TRUE(later.has([&](const Received& m) { return m.topic == availability && m.payload == kOffline; }));
}

// TLS as the URI asks for it: the broker's certificate checked against --ca-file, and a
// client certificate for the login where the broker takes its name as the user's.
TEST_P(PublishTest, TlsChecksTheBrokerAndLogsInByCertificate) {
  if (tool("openssl").empty()) GTEST_SKIP() << "openssl is not installed";
  const fs::path pki = dir_.path / "pki";
  fs::create_directories(pki);
  // The broker's own user has to pass through this folder to reach the certificates, but need not
  // list it.
  fs::permissions(pki, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  // The run connects to an IP address, so the server's certificate must carry that address as an
  // alternative name to match.
  std::ofstream(pki / "ip.cnf") << "subjectAltName=IP:127.0.0.1\n";
  const std::string in = "cd '" + pki.string() + "' && ";
  auto sh = [&](const std::string& cmd) { return std::system((in + cmd + " >/dev/null 2>&1").c_str()) == 0; };
  // Makes a key and a request for the name cn, then has the test's CA sign it. The CA's files must
  // exist already; ext is appended to the signing command, and only the server needs it.
  auto signedCert = [&](const std::string& name, const std::string& cn, const std::string& ext) {
    return sh("openssl req -newkey rsa:2048 -nodes -keyout " + name + ".key -out " + name + ".csr -subj /CN=" + cn) &&
           sh("openssl x509 -req -in " + name + ".csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 2 -out " + name +
              ".crt" + ext);
  };
  ASSERT_TRUE(sh("openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.crt -days 2 -subj /CN=test-ca"));
  ASSERT_TRUE(signedCert("server", "127.0.0.1", " -extfile ip.cnf"));
  ASSERT_TRUE(signedCert("client", kStation.name, ""));
  // Opens the keys to other users too, since the broker may run as a user that does not own them.
  for (const auto& f : fs::directory_iterator(pki)) ::chmod(f.path().c_str(), 0644);
  const std::string p = pki.string() + "/";
  // The broker demands a client certificate and takes its common name as the user, which is why
  // the client's was issued to kStation.name and the runs below pass no credentials file.
  Broker tls(dir_.path / "tls-broker", {kStation},
             "cafile " + p + "ca.crt\ncertfile " + p + "server.crt\nkeyfile " + p +
                 "server.key\nrequire_certificate true\nuse_identity_as_username true\n");
  ASSERT_TRUE(tls.start());
  const std::string uri = "mqtts://127.0.0.1:" + std::to_string(tls.port());
  auto publishTls = [&](std::vector<std::string> extra) {
    std::vector<std::string> args{"--db", archive_->name(), "--json", "publish", "--mqtt", uri, "--timeout", "5s"};
    args.insert(args.end(), extra.begin(), extra.end());
    return run(args);
  };
  struct Case {
    const char* what;
    std::vector<std::string> extra;
    int status;
  } refused[] = {
      {"the system's CAs, which do not know the broker's",
       {"--cert", p + "client.crt", "--key", p + "client.key"},
       ra::kExitBrokerUnreachable},
      {"no client certificate", {"--ca-file", p + "ca.crt"}, ra::kExitBrokerUnreachable},
  };
  // Both runs fail during the TLS handshake, one for each side's check: in the first the client
  // does not accept the broker, in the second the broker gets no certificate.
  for (const Case& c : refused) {
    const Ran r = publishTls(c.extra);
    EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.err;
    EXPECT_NE(r.err.find("TLS"), std::string::npos) << c.what << "\n" << r.err;
    EXPECT_LT(r.seconds, 8) << c.what;
  }
  const Ran good = publishTls({"--ca-file", p + "ca.crt", "--cert", p + "client.crt", "--key", p + "client.key"});
  ASSERT_EQ(good.status, 0) << good.err;
  // The full number also shows that the two refused runs marked nothing as sent.
  EXPECT_EQ(json(good.out)["published"].toInt(), static_cast<int>(keys_.size())) << "every one acknowledged";
}

// On PostgreSQL the marks are the owner's: a station's role is refused before the broker
// hears anything.
TEST_P(PublishTest, OnlyTheOwnerKeepsMarks) {
  if (GetParam() != Dialect::Postgres) GTEST_SKIP() << "SQLite has no roles";
  // Roles belong to the whole PostgreSQL server, not to one database, so the process id keeps test
  // runs side by side from sharing a name.
  const std::string role = "pub_station_" + std::to_string(::getpid());
  auto admin = archive::openPostgres(archive_->name());
  admin->exec(archive::test::createRole(role));
  archive_->open()->grantStation(role);
  Subscriber sub(broker_->port(), kWatcher, {"radon/#"});
  // Listening starts before the run, so that a message sent ahead of the refusal would be noticed.
  ASSERT_TRUE(sub.subscribed());
  const std::string asStation = archive::test::postgresUri(archive_->database(), role);
  const Ran r = run({"--db", asStation, "publish", "--mqtt", uri(), "--credentials", credentials_});
  // PostgreSQL does not drop a role that still holds privileges, so those granted by grantStation
  // go first. The cleanup precedes the checks and happens whatever they find.
  admin->exec("DROP OWNED BY " + role);
  admin->exec("DROP ROLE " + role);
  // The credentials and the broker are good, so the archive's status shows that the refusal came
  // from the role.
  EXPECT_EQ(r.status, ra::kExitArchive) << r.err;
  EXPECT_TRUE(sub.received().empty()) << "the station's role published before it was refused";
}

// Runs each test once per backend; the owner's test skips itself on SQLite.
INSTANTIATE_TEST_SUITE_P(Backends, PublishTest, ::testing::Values(Dialect::Sqlite, Dialect::Postgres),
                         archive::test::backendName);

}  // namespace
}  // namespace rad::stations::mqtt::test
