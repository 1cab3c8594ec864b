/*
 * Keeps alert states, events and their deliveries in the archive database. record reads the
 * states, lets the caller's judge derive changes from them, and writes states, events and one
 * outbox row per target in one transaction. Delivery then takes outbox rows one at a time with
 * claimNext, which leases a row for a limited time, and reports the outcome with recordDelivery,
 * which logs the try and closes or frees the row. The conditional claim is what keeps two
 * concurrent runs from taking the same row.
 */
#include "stations/core/alert_store.h"

#include <algorithm>

namespace rad::stations {

using archive::Database;
using archive::Dialect;
using archive::Statement;
using archive::Transaction;

// These words are stored in the kind column and read back by kindOf, so changing one would make
// rows already written read as notices.
const char* alertKindName(AlertKind kind) {
  switch (kind) {
    case AlertKind::Begin: return "begin";
    case AlertKind::End: return "end";
    case AlertKind::Notice: return "notice";
  }
  return "notice";
}

namespace {

AlertKind kindOf(const std::string& name) {
  return name == "begin" ? AlertKind::Begin : name == "end" ? AlertKind::End : AlertKind::Notice;
}

// eventOf reads these by position, 0 to 11, and claimNext appends the target as column 12; a
// column added or moved here has to be followed in both.
constexpr const char* kEventColumns =
    "e.id, e.event_key, e.instrument, e.rule, e.level, e.kind, e.at, e.message, e.subject, e.body, e.priority,"
    " e.station";

AlertEvent eventOf(Statement& s) {
  AlertEvent e;
  e.id = s.integer(0);
  e.key = s.text(1);
  // A null instrument stays empty, which keeps an event of no instrument apart from one of
  // instrument 0.
  if (!s.isNull(2)) e.instrument = static_cast<uint16_t>(s.integer(2));
  e.rule = s.text(3);
  e.level = s.integer(4);
  e.kind = kindOf(s.text(5));
  e.at = s.integer(6);
  // The message column holds the event's JSON, as record binds it.
  e.json = s.text(7);
  e.subject = s.text(8);
  e.body = s.text(9);
  e.priority = static_cast<int>(s.integer(10));
  if (!s.isNull(11)) e.station = s.text(11);
  return e;
}

}  // namespace

std::vector<AlertEvent> AlertStore::record(
    const std::function<std::vector<AlertChange>(const std::map<AlertStateKey, AlertState>&)>& judge,
    const std::vector<std::string>& targets) {
  Database& db = archive_.db();
  std::vector<AlertEvent> recorded;
  // Reading, judging and writing share one transaction, so a state is not stored as begun without
  // its event and outbox rows.
  Transaction t(db);
  // The second of two runs waits here and then judges by what the first recorded.
  if (db.dialect() == Dialect::Postgres) db.exec("LOCK TABLE alert_state IN SHARE ROW EXCLUSIVE MODE");
  std::map<AlertStateKey, AlertState> states;
  {
    Statement& s = db.prepare("SELECT instrument, rule, level, active, since, figures, mark FROM alert_state");
    while (s.step())
      states[{static_cast<uint16_t>(s.integer(0)), s.text(1), s.integer(2)}] = {s.integer(3) != 0, s.integer(4),
                                                                                s.text(5), s.optInteger(6)};
  }
  // The judge gets the whole table, and rows it returns no change for stay as they are.
  for (const AlertChange& c : judge(states)) {
    const auto& [instrument, rule, level] = c.state;
    {
      Statement& s = db.prepare(
          "INSERT INTO alert_state (instrument, rule, level, active, since, checked_at, figures, mark)"
          " VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (instrument, rule, level) DO UPDATE SET"
          " active = excluded.active, since = excluded.since, checked_at = excluded.checked_at,"
          " figures = excluded.figures, mark = excluded.mark");
      s.bind(1, instrument);
      s.bindText(2, rule);
      s.bind(3, level);
      s.bind(4, c.next.active ? 1 : 0);
      s.bind(5, c.next.since);
      s.bind(6, c.event ? c.event->at : c.next.since);
      s.bindText(7, c.next.figures);
      s.bindOpt(8, c.next.mark);
      s.step();
    }
    // The state is already written; a change without an event only updates it.
    if (!c.event) continue;
    const AlertEvent& e = *c.event;
    Statement& s = db.prepare(
        "INSERT INTO alert_event (event_key, instrument, rule, level, kind, at, message, subject, body, priority,"
        " station) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (event_key) DO NOTHING RETURNING id");
    s.bindText(1, e.key);
    s.bindOpt(2, e.instrument ? std::optional<int64_t>(*e.instrument) : std::nullopt);
    s.bindText(3, e.rule);
    s.bind(4, e.level);
    s.bindText(5, alertKindName(e.kind));
    s.bind(6, e.at);
    s.bindText(7, e.json);
    s.bindText(8, e.subject);
    s.bindText(9, e.body);
    s.bind(10, e.priority);
    e.station ? s.bindText(11, *e.station) : s.bindNull(11);
    // RETURNING gives a row only for an event really inserted. When the key exists, no outbox rows
    // are added and the event is not returned, so it is not delivered a second time.
    if (!s.step()) continue;  // recorded before
    const int64_t id = s.integer(0);
    // The targets are fixed when the event is recorded: one configured later gets no rows for
    // older events, and with no targets the event is only kept.
    for (const std::string& target : targets) {
      Statement& o = db.prepare("INSERT INTO alert_outbox (event_id, target) VALUES (?, ?)");
      o.bind(1, id);
      o.bindText(2, target);
      o.step();
    }
    recorded.push_back(e);
    recorded.back().id = id;
  }
  t.commit();
  return recorded;
}

// Returns the first free row strictly after the position (afterEvent, afterTarget), ordered by
// event and then target. A caller that passes on the row it last got goes through the outbox once,
// without meeting again a row that has just failed and been freed.
std::optional<AlertStore::Pending> AlertStore::claimNext(const std::vector<std::string>& targets, int64_t now,
                                                         int64_t leaseS, int64_t afterEvent, std::string afterTarget) {
  Database& db = archive_.db();
  auto wanted = [&](const std::string& target) {
    return std::find(targets.begin(), targets.end(), target) != targets.end();
  };
  for (;;) {
    std::optional<Pending> next;
    {
      // Rows of a target no longer configured stay as they are: they wait for it.
      Statement& s =
          db.prepare(std::string("SELECT ") + kEventColumns +
                     ", o.target FROM alert_outbox o JOIN alert_event e ON e.id = o.event_id"
                     " WHERE o.delivered_at IS NULL AND (o.event_id > ? OR (o.event_id = ? AND o.target > ?))"
                     " AND (o.claimed_until IS NULL OR o.claimed_until <= ?)"
                     " ORDER BY o.event_id, o.target");
      // The position is compared as a pair: after event 5 with target "journal", event 5 with
      // "mail" and event 6 with "command" qualify, event 5 with "command" does not.
      s.bind(1, afterEvent);
      s.bind(2, afterEvent);
      s.bindText(3, afterTarget);
      s.bind(4, now);
      // next is tested before step, so reading stops at the first wanted row.
      while (!next && s.step())
        if (wanted(s.text(12))) next = Pending{eventOf(s), s.text(12)};
    }
    if (!next) return std::nullopt;
    // Claimed only if still free: of two runs the second finds it taken and goes on.
    Transaction t(db);
    Statement& c = db.prepare(
        "UPDATE alert_outbox SET claimed_until = ?, tries = tries + 1 WHERE event_id = ? AND target = ?"
        " AND delivered_at IS NULL AND (claimed_until IS NULL OR claimed_until <= ?) RETURNING event_id");
    // The lease runs out by itself: claimed at 1000 for 300 s, the row can be taken again from
    // 1300 if no outcome was recorded. tries counts claims, whatever became of them.
    c.bind(1, now + leaseS);
    c.bind(2, next->event.id);
    c.bindText(3, next->target);
    c.bind(4, now);
    const bool claimed = c.step();
    t.commit();
    if (claimed) return next;
    // Another run got the row. Moving the position past it makes each round advance, so the loop
    // ends when no rows are left.
    afterEvent = next->event.id;
    afterTarget = next->target;
  }
}

void AlertStore::recordDelivery(const Pending& p, int64_t now, bool delivered, std::optional<int> exitStatus,
                                const std::string& detail) {
  Database& db = archive_.db();
  Transaction t(db);
  {
    // Each try adds a row here, failed ones too, while the outbox keeps only the current standing.
    Statement& s = db.prepare(
        "INSERT INTO alert_delivery (event_id, target, at, delivered, exit_status, detail) VALUES (?, ?, ?, ?, ?, ?)");
    s.bind(1, p.event.id);
    s.bindText(2, p.target);
    s.bind(3, now);
    s.bind(4, delivered ? 1 : 0);
    s.bindOpt(5, exitStatus ? std::optional<int64_t>(*exitStatus) : std::nullopt);
    s.bindText(6, detail);
    s.step();
  }
  // Both statements take the same three parameters in the same order, so the binding below serves
  // either. The failing one has no use for the time, and its "? > 0" merely consumes it, holding
  // for any positive time. Clearing the lease frees a failed row at once instead of when the lease
  // runs out.
  Statement& s = db.prepare(
      delivered ? "UPDATE alert_outbox SET delivered_at = ?, claimed_until = NULL WHERE event_id = ? AND target = ?"
                : "UPDATE alert_outbox SET claimed_until = NULL WHERE ? > 0 AND event_id = ? AND target = ?");
  s.bind(1, now);
  s.bind(2, p.event.id);
  s.bindText(3, p.target);
  s.step();
  t.commit();
}

// Rows under a lease count too, since they are not delivered yet; rows of targets not in the list
// are left out, as claimNext passes over them.
int64_t AlertStore::undelivered(const std::vector<std::string>& targets) {
  Statement& s =
      archive_.db().prepare("SELECT target, count(*) FROM alert_outbox WHERE delivered_at IS NULL GROUP BY target");
  int64_t n = 0;
  while (s.step())
    if (std::find(targets.begin(), targets.end(), s.text(0)) != targets.end()) n += s.integer(1);
  return n;
}

std::vector<AlertStore::Kept> AlertStore::keptStates() {
  std::vector<Kept> out;
  // Below this schema version the query is not tried at all, and the archive counts as having no
  // states.
  if (archive_.schemaVersion() < archive::kAlertsSchemaVersion) return out;
  try {
    Statement& s =
        archive_.db().prepare("SELECT instrument, rule, level, active, since FROM alert_state ORDER BY 1, 2, 3");
    while (s.step())
      out.push_back({static_cast<uint16_t>(s.integer(0)), s.text(1), s.integer(2), s.integer(3) != 0, s.integer(4)});
  } catch (const archive::DbError& e) {
    // Only a refused permission is turned into an empty list; other database errors go on to the
    // caller.
    if (e.kind() != archive::DbError::Kind::NotAllowed) throw;
    // Rows may have been added before the error, and a partial list would pass for the complete
    // one.
    out.clear();
  }
  return out;
}

}  // namespace rad::stations
