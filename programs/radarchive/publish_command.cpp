#include "programs/radarchive/publish_command.h"

#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <map>

#include "files/printable_name.h"
#include "rad_version.h"
#include "stations/mqtt/mqtt_session.h"
#include "stations/mqtt/texts/mqtt_texts.h"
#include "stations/texts/station_texts.h"

namespace rad::programs::radarchive {

using namespace rad::stations::mqtt;
using output::JsonArray;
using output::JsonObject;

namespace {

// Acknowledged a batch at a time: the mark moves after each, so a run stopped midway
// (a broker gone, a kill) sends again at most one batch.
constexpr std::size_t kBatch = 200;

std::string hostName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0 || !name[0]) return "station";
  return name;
}

int statusOf(const SessionError& e, bool connected) {
  if (e.fault == SessionFault::NotAuthorised || e.fault == SessionFault::Refused) return kExitBrokerRefused;
  return connected ? kExitBrokerLost : kExitBrokerUnreachable;
}

struct Pending {
  int64_t id = 0;
  std::string json;
};

}  // namespace

PublishReport runPublish(archive::Archive& archive, const CliOptions& o) {
  PublishReport out;
  const PublishOptions& p = o.publish;
  SessionSettings settings;
  settings.uri = parseBrokerUri(p.uri).uri;
  settings.timeout = std::chrono::seconds(p.timeoutS);
  if (!p.credentials.empty()) {
    const CredentialsRead c = readCredentials(p.credentials);
    if (c.fault != CredentialsFault::None) {
      out.status = kExitUsage;
      out.errors.push_back(credentialsFaultText(c, p.credentials));
      return out;
    }
    settings.credentials = c.credentials;
  }
  settings.caFile = p.caFile;
  settings.certFile = p.certFile;
  settings.keyFile = p.keyFile;
  // Refused before the broker hears of it: a run that may not keep its mark sends nothing.
  archive.checkMayMark();

  Topics topics;
  topics.prefix = p.prefix;
  topics.discoveryPrefix = p.discoveryPrefix;
  topics.station = p.station.empty() ? hostName() : p.station;
  const std::string target = targetName(settings.uri, p.prefix);
  const std::string broker = targetName(settings.uri, "");
  out.json["target"] = target;
  out.json["station"] = topics.station;
  std::vector<uint16_t> instruments;
  if (o.instrument)
    instruments.push_back(*o.instrument);
  else
    for (const archive::InstrumentSummary& i : archive.instruments()) instruments.push_back(i.instrument);

  settings.willTopic = topics.availability();
  settings.willPayload = kOffline;
  settings.clientId = "radarchive-" + topicPart(topics.station) + "-" + std::to_string(getpid());
  SessionError error;
  const std::unique_ptr<Session> session = Session::open(settings, error);
  int64_t sent = 0;
  JsonArray perInstrument;
  auto finish = [&](const SessionError& e, bool connected) {
    out.status = statusOf(e, connected);
    out.errors.push_back(sessionFaultText(e, broker, static_cast<int>(p.timeoutS)));
    if (connected) out.errors.push_back(remainderText());
    out.json["published"] = sent;
    out.json["instruments"] = perInstrument;
    return out;
  };
  if (!session) return finish(error, false);

  // What a consumer needs before the measurements: the station is there, and what its
  // sensors are.
  auto retained = [&](const std::string& topic, const std::string& payload) {
    return session->publish(topic, payload, true, error).has_value();
  };
  if (!retained(topics.availability(), kOnline)) return finish(error, true);
  for (const uint16_t n : instruments)
    for (const DiscoveryConfig& c :
         discoveryConfigs(topics, n, discoveryNames(topics.station, n), p.expireAfterS, kRadVersion))
      if (!retained(c.topic, c.json)) return finish(error, true);
  if (!session->awaitAcknowledged(error)) return finish(error, true);
  session->takeAcknowledged();

  const int64_t now = std::time(nullptr);
  // The state and the data age as radarchive status judges them, at this moment.
  stations::StatusInput input;
  input.now = now;
  input.instrument = o.instrument;
  const std::vector<stations::InstrumentStatus> status = stationStatus(archive, input);
  for (const uint16_t n : instruments) {
    const int64_t mark = archive.publishMark(target, n);
    std::vector<Pending> pending;
    int64_t skipped = 0;
    archive.eachMeasurementAfter(n, mark, [&](const archive::StoredMeasurement& m) {
      if (p.sinceCode && m.row.startCode < *p.sinceCode) {
        ++skipped;
        pending.push_back({m.id, {}});
      } else {
        pending.push_back({m.id, measurementJson(topics.station, m)});
      }
    });
    // The mark is the id below which all is acknowledged: the least id still waiting, less
    // one (the measurements go by time, which a late file's ids need not follow).
    std::vector<int64_t> leastFrom(pending.size() + 1, INT64_MAX);
    for (std::size_t i = pending.size(); i-- > 0;) leastFrom[i] = std::min(leastFrom[i + 1], pending[i].id);
    int64_t highest = mark;
    for (const Pending& q : pending) highest = std::max(highest, q.id);
    int64_t instrumentSent = 0;
    for (std::size_t from = 0; from < pending.size(); from += kBatch) {
      const std::size_t to = std::min(pending.size(), from + kBatch);
      std::map<int, std::size_t> byMid;
      std::size_t queued = from;  // those from here on never reached the session
      for (; queued < to; ++queued) {
        if (pending[queued].json.empty()) continue;  // before --since: passed over, never sent
        const auto mid = session->publish(topics.measurements(n), pending[queued].json, false, error);
        if (!mid) break;
        byMid[*mid] = queued;
      }
      const bool ok = queued == to && session->awaitAcknowledged(error);
      int64_t least = leastFrom[to];
      int64_t batchSent = 0;
      const std::set<int> acked = session->takeAcknowledged();
      for (const auto& [mid, i] : byMid)
        if (acked.count(mid))
          ++batchSent;
        else
          least = std::min(least, pending[i].id);
      for (std::size_t i = queued; i < to; ++i)  // what was never queued waits too
        if (!pending[i].json.empty()) least = std::min(least, pending[i].id);
      sent += batchSent;
      instrumentSent += batchSent;
      const int64_t newMark = least == INT64_MAX ? highest : least - 1;
      if (newMark > mark) archive.advancePublishMark(target, n, newMark, now);
      if (!ok) {
        JsonObject j;
        j["instrument"] = n;
        j["published"] = instrumentSent;
        perInstrument.append(j);
        return finish(error, true);
      }
    }
    // The state after the measurements: a consumer that has it has all before it.
    stations::InstrumentStatus judged;
    judged.state = stations::State::NoData;  // an instrument the status does not know has no data
    for (const stations::InstrumentStatus& r : status)
      if (r.instrument == n) judged = r;
    const InstrumentState st = instrumentState(archive.lastMeasured(n), judged, p.expireAfterS);
    if (!retained(topics.state(n), stateJson(topics.station, n, st)) || !session->awaitAcknowledged(error))
      return finish(error, true);
    session->takeAcknowledged();
    JsonObject j;
    j["instrument"] = n;
    j["published"] = instrumentSent;
    j["skipped"] = skipped;
    j["state"] = stateName(st.state);
    perInstrument.append(j);
    out.lines.push_back("Прибор " + std::to_string(n) + ": отправлено измерений " + std::to_string(instrumentSent) +
                        (skipped ? ", пропущено до --since " + std::to_string(skipped) : std::string()) + ".");
  }
  session->close();
  out.lines.push_back("Брокер " + files::printableName(broker) + ", темы " + files::printableName(p.prefix) + "/" +
                      topicPart(topics.station) + "/…: отправлено измерений " + std::to_string(sent) + ".");
  out.json["published"] = sent;
  out.json["instruments"] = perInstrument;
  return out;
}

}  // namespace rad::programs::radarchive
