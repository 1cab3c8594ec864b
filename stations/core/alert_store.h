#pragma once
// The alerts' record in the archive (schema 4): the state of each rule per instrument,
// the events that began and ended them with their outbox, and each delivery tried.
// A run judges and records in one write transaction (SQLite takes its write lock at
// once; PostgreSQL locks the state table, which only its owner may), so two runs at
// once, or two hosts on one central archive, never both record one change; each event
// has a key of its own, unique in the table besides. Delivery claims one outbox row at
// a time for a while (a lease): of two runs only one delivers it, and one that died
// midway leaves it to the next run once the lease is over. Plain C++: no Qt.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "archive/core/archive.h"
#include "output/json_writer.h"

namespace rad::stations {

// One rule's state for one instrument (level 0 for a rule without levels).
struct AlertState {
  bool active = false;
  int64_t since = 0;            // when it began (or ended)
  std::string figures;          // the figures it was last judged by, a JSON object
  std::optional<int64_t> mark;  // conflict, gap: the last item announced
};
using AlertStateKey = std::tuple<uint16_t, std::string, int64_t>;  // instrument, rule, level

enum class AlertKind { Begin, End, Notice };
const char* alertKindName(AlertKind kind);  // begin, end, notice

// An event as recorded: its message made by the caller, texts already Russian.
struct AlertEvent {
  int64_t id = 0;
  std::string key;
  std::optional<uint16_t> instrument;  // none: the archive's own (its damage)
  std::optional<std::string> station;
  std::string rule;
  int64_t level = 0;
  AlertKind kind = AlertKind::Begin;
  int64_t at = 0;
  std::string json, subject, body;  // the whole alert as JSON, its mail subject and text
  int priority = 4;                 // syslog's, 0..7
  output::JsonObject figures;       // what the rule judged by (not stored on its own: in json)
};

// What a run decides for one rule of one instrument: its new state, and the event it
// brings (none when nothing changed).
struct AlertChange {
  AlertStateKey state;
  AlertState next;
  std::optional<AlertEvent> event;
};

class AlertStore {
 public:
  explicit AlertStore(archive::Archive& archive) : archive_(archive) {}

  // In one write transaction: `judge` is given the states kept and returns the
  // changes, which are written with their events and an outbox row for each of
  // `targets`. Returns the events recorded (an event whose key is there already is
  // not recorded again).
  std::vector<AlertEvent> record(
      const std::function<std::vector<AlertChange>(const std::map<AlertStateKey, AlertState>&)>& judge,
      const std::vector<std::string>& targets);

  // An outbox row to deliver: claimed by this run until `now` + `leaseS`.
  struct Pending {
    AlertEvent event;
    std::string target;
  };
  // The next undelivered row for one of `targets` that no other run holds, claimed;
  // none when there is no more. `after`: the event id of the last one taken, so that
  // one run tries each row once.
  std::optional<Pending> claimNext(const std::vector<std::string>& targets, int64_t now, int64_t leaseS,
                                   int64_t afterEvent = 0, std::string afterTarget = {});
  // A delivery tried: kept, and the row released (delivered, or for the next run).
  void recordDelivery(const Pending& p, int64_t now, bool delivered, std::optional<int> exitStatus,
                      const std::string& detail);

  // How many rows wait for delivery (for the run's summary).
  int64_t undelivered(const std::vector<std::string>& targets);

  // The states kept, by instrument, rule and level; read only, outside any run. None
  // in an archive before the alerts' schema, nor for a role that may read the
  // measurements but not the alerts.
  struct Kept {
    uint16_t instrument = 0;
    std::string rule;
    int64_t level = 0;
    bool active = false;
    int64_t since = 0;
  };
  std::vector<Kept> keptStates();

 private:
  archive::Archive& archive_;
};

}  // namespace rad::stations
