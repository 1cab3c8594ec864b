/*
 * Makes one alert run over an archive: reads the settings, judges the instruments' status against
 * the stored alert states, records the events and delivers them to the configured targets.
 * runAlerts() records first and sends afterwards from the archive's outbox, so that a failed
 * delivery is left to a later run. A damaged archive cannot keep that outbox, so reportDamage()
 * and reportMended() track who has been told in a small file of the state folder instead. Both
 * ways send through one Delivering, whose count of failures feeds the exit status.
 */
#include "programs/radarchive/alerts_command.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "archive/texts/archive_texts.h"
#include "files/printable_name.h"
#include "files/read_file.h"
#include "files/safe_file.h"
#include "files/texts/file_texts.h"
#include "measurement/time_code.h"
#include "output/time_text.h"
#include "stations/core/alert_delivery.h"
#include "stations/core/alert_rules.h"
#include "stations/texts/alert_texts.h"
#include "stations/texts/delivery_texts.h"

namespace rad::programs::radarchive {

using namespace rad::archive;
using namespace rad::stations;
using output::JsonArray;
using output::JsonObject;
using output::JsonValue;
namespace fs = std::filesystem;

namespace {

// A delivery holds its outbox row this much longer than the program may take: a run
// that died midway leaves the row to a later run once this has passed.
constexpr int64_t kLeaseMarginS = 60;

// An XDG base folder: the variable when it holds an absolute path, else its default
// under $HOME.
std::string xdgHome(const char* variable, const char* underHome) {
  // A relative or empty value counts as unset: XDG_STATE_HOME=state still gives the default under
  // $HOME.
  if (const char* x = std::getenv(variable); x && *x == '/') return x;
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + underHome;
}

std::string configHome() { return xdgHome("XDG_CONFIG_HOME", "/.config"); }
std::string stateHome() { return xdgHome("XDG_STATE_HOME", "/.local/state"); }

// A delivery target from the settings. Its name ties it to the outbox rows and to the lines of the
// damage state file, so a renamed target would count there as one not yet told.
struct Target {
  std::string name;  // as the outbox keeps it
  DeliveryTarget target;
  // Bounds one delivery; the longest limit among the targets also sets the lease in runAlerts().
  std::chrono::milliseconds limit = kDefaultTimeLimit;
};

// One entry for each kind that is set, in the order command, mail, journal; the list is empty when
// none is.
std::vector<Target> targetsOf(const AlertSettings& s) {
  std::vector<Target> out;
  if (s.command) {
    // The settings give whole seconds, the limit is in milliseconds: 30 becomes 30000. Mail and
    // journal keep the default limit.
    Target t{"command", {}, std::chrono::milliseconds(s.command->timeoutS * 1000)};
    t.target.kind = DeliveryTarget::Kind::Command;
    t.target.command = s.command->program;
    out.push_back(t);
  }
  if (s.mail) {
    Target t{"mail", {}, kDefaultTimeLimit};
    t.target.kind = DeliveryTarget::Kind::Mail;
    t.target.recipients = s.mail->to;
    t.target.sender = s.mail->from;
    t.target.sendmail = s.mail->sendmail;
    out.push_back(t);
  }
  if (s.journal) {
    Target t{"journal", {}, kDefaultTimeLimit};
    t.target.kind = DeliveryTarget::Kind::Journal;
    out.push_back(t);
  }
  return out;
}

std::vector<std::string> namesOf(const std::vector<Target>& targets) {
  std::vector<std::string> out;
  for (const Target& t : targets) out.push_back(t.name);
  return out;
}

// For example 1700000000 gives 2023-11-14T22:13:20Z, whatever the computer's time zone. The text
// takes 20 characters and its end mark, well within the buffer.
std::string utcText(int64_t at) {
  const std::time_t t = static_cast<std::time_t>(at);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// The alert as the JSON output, the command's standard input and the stored message
// hold it.
JsonObject alertJson(const AlertEvent& e) {
  // Copies the subject and body as they stand, so both must be filled in before e.json is made
  // from this.
  JsonObject j;
  j["key"] = e.key;
  j["phase"] = alertKindName(e.kind);
  j["rule"] = e.rule;
  // Archive damage belongs to no instrument or station: the names stay in the object, with null.
  j["instrument"] = e.instrument ? JsonValue(*e.instrument) : JsonValue();
  j["station"] = JsonValue::orNull(e.station);
  j["level_bq_m3"] = e.rule == kRuleLevel ? JsonValue(e.level) : JsonValue();
  j["at"] = output::computerTimeText(e.at);
  j["subject"] = e.subject;
  j["text"] = e.body;
  // Each rule has figures of its own: as a list of names and numbers, one shape for all.
  JsonArray figures;
  for (const auto& [name, value] : e.figures.members()) {
    JsonObject f;
    f["name"] = name;
    // A figure that is text keeps its name but gets null, so no reader meets a string in `value`.
    f["value"] = std::holds_alternative<std::string>(value.variant()) ? JsonValue() : value;
    figures.append(f);
  }
  j["figures"] = figures;
  return j;
}

// Passes on e.json as it is and does not build it again, so the event must already carry it.
AlertMessage messageOf(const AlertEvent& e) {
  AlertMessage m;
  m.key = e.key;
  m.json = e.json;
  m.subject = e.subject;
  m.body = e.body;
  m.priority = e.priority;
  // A missing instrument or station is passed as an empty value rather than left out, so a command
  // finds these variables for every event. The level below is different: it is added only for the
  // level rule.
  m.environment = {{std::string(kEnvInstrument), e.instrument ? std::to_string(*e.instrument) : ""},
                   {std::string(kEnvStation), e.station.value_or("")},
                   {std::string(kEnvRule), e.rule},
                   {std::string(kEnvPhase), alertKindName(e.kind)},
                   {std::string(kEnvTime), utcText(e.at)}};
  if (e.rule == kRuleLevel) m.environment.emplace_back("RAD_ALERT_LEVEL", std::to_string(e.level));
  return m;
}

// The damage of an archive that takes no writing: kept in a small file of the state
// folder, so that the timer's runs deliver it once to each target, and its end once
// when the archive is whole again.
struct DamageState {
  std::string path;
  std::string key;  // of the damage's begin; empty: no damage known
  // When a run first met this damage, in seconds; the key ends with the same number.
  int64_t since = 0;
  std::string where;
  std::set<std::string> begun, ended;  // the targets each has reached

  // Each line is a name, a tab and a value, with one "begun" or "ended" line per target. Only the
  // first tab divides, so a value may hold more of them. Lines without a tab and unknown names are
  // passed over. A file that cannot be opened gives an empty key, which reportDamage() takes as
  // new damage.
  static DamageState load(const std::string& path) {
    DamageState d;
    d.path = path;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
      const auto tab = line.find('\t');
      if (tab == std::string::npos) continue;
      const std::string what = line.substr(0, tab), value = line.substr(tab + 1);
      if (what == "key") d.key = value;
      if (what == "since") d.since = std::atoll(value.c_str());
      if (what == "where") d.where = value;
      if (what == "begun") d.begun.insert(value);
      if (what == "ended") d.ended.insert(value);
    }
    return d;
  }
  bool save() const {
    // The folder's error is not looked at: whether the file was written is decided by
    // replaceFile() alone.
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    std::ostringstream out;
    out << "key\t" << key << "\nsince\t" << since << "\nwhere\t" << where << "\n";
    for (const std::string& t : begun) out << "begun\t" << t << "\n";
    for (const std::string& t : ended) out << "ended\t" << t << "\n";
    return files::replaceFile(path, out.str()).ok();
  }
};

// One archive, one state file: named by the archive as shown.
std::string damageStatePath(const std::string& where) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a: a short, stable name
  // The bytes must be unsigned: with a signed char, a letter outside ASCII would be widened as a
  // negative number and change the upper bits too. The product wraps at 64 bits, which is well
  // defined for unsigned numbers. Changing this step renames the file, and damage already reported
  // would be forgotten.
  for (unsigned char c : where) h = (h ^ c) * 1099511628211ull;
  char name[40];
  std::snprintf(name, sizeof name, "alerts-damage-%016llx", static_cast<unsigned long long>(h));
  return stateHome() + "/radon/" + name;
}

// Gathers the results of all deliveries of one run, from the outbox or the state file. It only
// refers to the targets and the outcome, so both must outlive it; finish() in runAlerts() puts the
// list into the JSON.
struct Delivering {
  const std::vector<Target>& targets;
  CommandOutcome& out;
  JsonArray deliveries;
  int failed = 0;

  // One delivery, told and counted.
  DeliveryOutcome send(const AlertEvent& e, const Target& t) {
    // Nothing is stored here: the outcome goes back to the caller, which notes it in the state
    // file or in the outbox.
    const DeliveryOutcome d = deliver(messageOf(e), t.target, t.limit);
    JsonObject j;
    j["key"] = e.key;
    j["target"] = t.name;
    j["delivered"] = d.delivered;
    // A negative status means there was none, and is shown as null rather than as a number.
    j["exit_status"] = d.exitStatus >= 0 ? JsonValue(d.exitStatus) : JsonValue();
    j["detail"] = d.detail;
    deliveries.append(j);
    if (d.delivered) {
      out.lines.push_back("  доставлено (" + t.name + "): " + e.subject);
    } else {
      ++failed;
      out.errors.push_back("Оповещение «" + e.subject + "» не доставлено (" + t.name + "): " + deliveryFailureText(d) +
                           ". Повторится при следующем запуске.");
    }
    return d;
  }
};

// Damage beginning at 1700000000 has the key archive/begin/1700000000 and its end
// archive/end/1700000000/archive/begin/1700000000. A begin takes its time and key from the state,
// so later runs build the same event again; an end is dated by the run that found the archive
// whole.
AlertEvent damageEvent(const DamageState& d, bool ended, const std::string& what, int64_t now) {
  const AlertWords w = damageWords(d.where, what, ended);
  AlertEvent e;
  e.key = ended ? "archive/end/" + std::to_string(d.since) + "/" + d.key : d.key;
  e.rule = kRuleArchive;
  e.kind = ended ? AlertKind::End : AlertKind::Begin;
  e.at = ended ? now : d.since;
  e.subject = w.subject;
  e.body = w.body;
  e.priority = w.priority;
  // Made last, since it holds the fields set above.
  e.json = output::toJson(alertJson(e), output::KeyOrder::Sorted);
  return e;
}

// The archive would not open, or failed midway, for its damage: the alert goes out
// from the state file, once to each target.
void reportDamage(const std::string& where, const std::string& what, const std::vector<Target>& targets, int64_t now,
                  CommandOutcome& out, Delivering& delivering) {
  DamageState d = DamageState::load(damageStatePath(where));
  // Only the first run to meet the damage fixes its time and key; later ones load them from the
  // file.
  if (d.key.empty()) {
    d.since = now;
    d.where = where;
    d.key = "archive/begin/" + std::to_string(now);
  }
  // An end that reached only some targets leaves their names here. With the damage back, the next
  // end is owed to all of them again.
  d.ended.clear();
  const AlertEvent e = damageEvent(d, false, what, now);
  JsonArray alerts;
  alerts.append(alertJson(e));
  // The alert is shown by each run that finds the damage, even when every target already has it.
  out.json["alerts"] = alerts;
  out.lines.push_back(e.subject);
  // The set is asked first, so a target once reached is not sent to again. One that failed is not
  // added, and the next run tries it anew.
  for (const Target& t : targets)
    if (!d.begun.count(t.name) && delivering.send(e, t).delivered) d.begun.insert(t.name);
  if (!d.save())
    out.errors.push_back("Состояние оповещения о повреждении не записано в " + files::printableName(d.path) +
                         ": оно может повториться.");
}

// A whole archive after damage: its end, once to each target; then the state file goes.
void reportMended(const std::string& where, const std::vector<Target>& targets, int64_t now, JsonArray& alerts,
                  CommandOutcome& out, Delivering& delivering) {
  const std::string path = damageStatePath(where);
  // No state file means there is no damage to take back, as in an ordinary run.
  if (!fs::exists(path)) return;
  DamageState d = DamageState::load(path);
  const AlertEvent e = damageEvent(d, true, {}, now);
  alerts.append(alertJson(e));
  out.lines.push_back(e.subject);
  // The file may go only when every target has the end. If mail gets it and the command fails, the
  // file is saved with mail under "ended", and the next run sends to the command alone. With no
  // targets it goes at once.
  bool all = true;
  for (const Target& t : targets)
    if (!d.ended.count(t.name)) {
      if (delivering.send(e, t).delivered)
        d.ended.insert(t.name);
      else
        all = false;
    }
  std::error_code ec;
  if (all)
    fs::remove(path, ec);
  else
    d.save();
}

// Decides whether a failure is also an alert. Beyond plain damage, foreign objects and a bad or
// absent version count; any other error ends the run with its message but alerts nobody.
bool isDamage(const ArchiveError& e) {
  const ArchiveFault& f = e.fault();
  return e.kind() == ArchiveError::Kind::Damaged || f.cause == ArchiveFault::Cause::ForeignObjects ||
         f.cause == ArchiveFault::Cause::BadVersion || f.cause == ArchiveFault::Cause::NoVersion;
}

// The same choice for errors of the database itself: only a corrupt file or one that is no
// database.
bool isDamage(const DbError& e) {
  return e.kind() == DbError::Kind::Corrupt || e.kind() == DbError::Kind::NotADatabase;
}

}  // namespace

// Ends in one of three ways: settings from the file with fromFile set, default settings with the
// path that was tried, or an error text. Callers must look at the error first, because the
// settings then hold only defaults.
AlertSettingsFile readAlertSettingsFile(const CliOptions& o) {
  AlertSettingsFile r;
  const bool given = o.protocol.settingsGiven;
  r.path = given ? o.protocol.settingsFile : configHome() + "/radon/alerts.ini";
  const files::FileBytes f = files::readFile(r.path, kAlertSettingsLimit);
  // Only the default file may be missing. One named by the user must exist, and a file that is
  // there but cannot be read is an error in both cases.
  if (f.failure && f.failure->kind == files::FileFault::Kind::Missing && !given) return r;
  if (f.failure) {
    r.error =
        "Файл настроек оповещений " + files::printableName(r.path) + " не прочитан: " + fileReason(*f.failure) + ".";
    return r;
  }
  const AlertSettingsRead parsed = parseAlertSettings(f.bytes);
  if (parsed.fault) {
    r.error = alertSettingsFaultText(*parsed.fault, "«" + files::printableName(r.path) + "»");
    return r;
  }
  r.settings = parsed.settings;
  r.fromFile = true;
  return r;
}

// `now` is one moment for the judging, the alert times and the claims on the outbox; only the
// record of a delivery asks the clock again.
CommandOutcome runAlerts(const ArchiveName& named, const CliOptions& o, int64_t now) {
  CommandOutcome out;
  const std::string where = shownName(named);

  // The settings, strictly: a file refused is refused whole, nothing judged.
  const AlertSettingsFile read = readAlertSettingsFile(o);
  if (!read.error.empty()) {
    out.status = kExitUsage;
    out.errors.push_back(read.error);
    return out;
  }
  const AlertSettings settings = read.settings;
  out.json["settings_file"] = read.fromFile ? JsonValue(read.path) : JsonValue();
  if (!read.fromFile)
    out.lines.push_back("Файла настроек оповещений " + files::printableName(read.path) +
                        " нет: правила по умолчанию, доставки нет (оповещения только записаны в архив).");
  const std::vector<Target> targets = targetsOf(settings);
  const std::vector<std::string> names = namesOf(targets);
  Delivering delivering{targets, out, {}};
  // Closes the run after its last delivery. A status already set in `out` stays, so an archive
  // failure outweighs all else; next comes a failed delivery, then the status passed in. Alerts in
  // force together with a mail that failed therefore end as kExitUndelivered.
  auto finish = [&](int status) {
    out.json["deliveries"] = delivering.deliveries;
    if (delivering.failed) status = kExitUndelivered;
    if (out.status == kExitOk) out.status = status;
    return out;
  };

  // The archive failed: a damaged one is an alert of its own.
  auto failed = [&](const std::string& text, bool damaged) {
    // Set before finish(), which would otherwise let a failed damage delivery replace it.
    out.status = kExitArchive;
    out.errors.push_back(text);
    if (damaged) reportDamage(where, text, targets, now, out, delivering);
    return finish(kExitArchive);
  };
  std::unique_ptr<Archive> archive;
  try {
    std::optional<files::FileId> id;
    // SQLite: opened to write (an older schema gains the alerts' tables), never made
    // here. PostgreSQL: its owner's, upgraded by init.
    const bool pg = isPostgresName(named.name);
    // A PostgreSQL name is not looked for among the files, so `there && !pg` holds only for an
    // SQLite file that exists.
    const bool there = pg || fs::exists(named.name);
    archive = openArchive(named, id, 30000, there && !pg, false);
    if (pg) {
      // Settled before anything is judged: a role that is not the owner gets an error, and no
      // alert goes out.
      if (!archive->ownsArchive()) {
        out.status = kExitArchive;
        out.errors.push_back("Оповещения по архиву " + where +
                             " ведёт только его владелец (роль, создавшая архив): у этой роли нет прав на их"
                             " записи.");
        return out;
      }
      archive->refuseOlder();
    }
  } catch (const ArchiveError& e) {
    return failed(errorText(e), isDamage(e));
  } catch (const DbError& e) {
    return failed(cannotOpenText(where, e), isDamage(e));
  }

  try {
    if (o.instrument && !archive->knowsInstrument(*o.instrument)) {
      refuseUnknownInstrument(out, *o.instrument);
      return out;
    }
    AlertStore store(*archive);
    // Declared out here because the callback fills them while recording and the output needs them
    // afterwards.
    JsonArray alerts, active, notes;
    int64_t activeCount = 0;
    const std::vector<AlertEvent> recorded = store.record(
        [&](const std::map<AlertStateKey, AlertState>& states) {
          const std::vector<InstrumentStatus> rows = stationStatus(*archive, statusInput(settings, now, o.instrument));
          std::vector<AlertChange> changes = judgeAlerts(rows, settings, states, now);
          // Points into `rows`, which must not change while the map is in use.
          std::map<uint16_t, const InstrumentStatus*> byNumber;
          for (const InstrumentStatus& r : rows) byNumber[r.instrument] = &r;
          for (AlertChange& c : changes) {
            // A change without an event alters only the stored state; there is nothing to word or
            // send.
            if (!c.event) continue;
            AlertEvent& e = *c.event;
            // Relies on every event judged here naming an instrument that is among `rows`.
            const InstrumentStatus& r = *byNumber.at(*e.instrument);
            const AlertWords w = alertWords(e, r, settings);
            e.station = r.station;
            e.subject = w.subject;
            e.body = w.body;
            e.priority = w.priority;
            e.json = output::toJson(alertJson(e), output::KeyOrder::Sorted);
          }
          // What is in force once these changes are made.
          std::map<AlertStateKey, AlertState> after = states;
          // The next state replaces the stored one, so an alert that ends in this run is not
          // counted as in force and one that begins is.
          for (const AlertChange& c : changes) after[c.state] = c.next;
          // Set afresh here, as `active` and `notes` are, so that another call of the callback
          // could not count anything twice.
          activeCount = 0;
          active = JsonArray();
          for (const auto& [key, st] : after) {
            const auto& [instrument, rule, level] = key;
            // The stored states may belong to other instruments too; when one was asked for, the
            // rest stay out of the count.
            if (!st.active || (o.instrument && instrument != *o.instrument)) continue;
            ++activeCount;
            JsonObject a;
            a["instrument"] = instrument;
            a["rule"] = rule;
            a["level_bq_m3"] = rule == kRuleLevel ? JsonValue(level) : JsonValue();
            a["since"] = output::computerTimeText(st.since);
            active.append(a);
          }
          // A window the record does not fill yet: the mean is of what there is.
          notes = JsonArray();
          for (const InstrumentStatus& r : rows) {
            const MeanFigures& m = settings.level.windowS == kMonthWindowS ? r.month : r.day;
            if (settings.level.on && r.lastEndS && m.coverage < 1.0) {
              // Coverage below 1 may also come from gaps in a long record, so the start of the
              // record decides. With a window of 86400 s and a first record 21600 s old the note
              // is given; with one ten days old it is not.
              const auto span = archive->instrumentSpan(r.instrument);
              const int64_t first = span ? measurement::codeSeconds(span->firstCode).value_or(0) : 0;
              // Record times follow the instrument's own clock, so the present is moved to that
              // clock before the two are subtracted.
              const int64_t clockNow = instrumentNow(statusInput(settings, now, std::nullopt), r.clock.offsetS);
              if (span && clockNow - first < settings.level.windowS)
                notes.append("Окно уровня (" + std::to_string(settings.level.windowS / 3600) +
                             " ч) длиннее записей прибора " + std::to_string(r.instrument) + ": они начинаются " +
                             measurement::codeText(span->firstCode) + ", средняя — за то, что есть.");
            }
          }
          return changes;
        },
        names);
    for (const AlertEvent& e : recorded) {
      alerts.append(alertJson(e));
      out.lines.push_back(e.subject);
    }
    // Comes after record() on purpose: an archive that opens but fails while recording is not
    // whole, and its end must not be announced.
    reportMended(where, targets, now, alerts, out, delivering);
    for (const JsonValue& n : notes.items()) out.lines.push_back(std::get<std::string>(n.variant()));

    // The outbox: this run's events and whatever earlier runs could not deliver.
    int64_t afterEvent = 0;
    std::string afterTarget;
    int64_t leaseS = 0;
    // The lease must outlast the slowest target: if the longest limit is 90 s, a row is held for
    // 150 s. The cast drops parts of a second, which the margin covers.
    for (const Target& t : targets)
      leaseS = std::max<int64_t>(leaseS, std::chrono::duration_cast<std::chrono::seconds>(t.limit).count());
    leaseS += kLeaseMarginS;
    while (const auto p = store.claimNext(names, now, leaseS, afterEvent, afterTarget)) {
      afterEvent = p->event.id;
      afterTarget = p->target;
      // Relies on claimNext() returning only targets out of `names`, which were taken from this
      // same list.
      const Target& t =
          *std::find_if(targets.begin(), targets.end(), [&](const Target& x) { return x.name == p->target; });
      const DeliveryOutcome d = delivering.send(p->event, t);
      // Noted straight after each delivery, with the time read anew: sending may have taken long,
      // and `now` is the start of the run.
      store.recordDelivery(*p, static_cast<int64_t>(std::time(nullptr)), d.delivered,
                           d.exitStatus >= 0 ? std::optional<int>(d.exitStatus) : std::nullopt,
                           d.delivered ? d.detail : deliveryFailureText(d));
    }
    out.json["alerts"] = alerts;
    out.json["active"] = active;
    out.json["notes"] = notes;
    out.lines.push_back("Оповещений начато и закончено за этот запуск: " + std::to_string(recorded.size()) +
                        ", действующих: " + std::to_string(activeCount) + ".");
    // Asked after the loop, so that it reflects what this run has just delivered.
    out.json["undelivered"] = store.undelivered(names);
    return finish(activeCount ? kExitAlertsActive : kExitOk);
  } catch (const ArchiveError& e) {
    // Reached from the judging as well as from the outbox. Deliveries made before the error are
    // still listed, since failed() ends in finish().
    return failed(errorText(e), isDamage(e));
  } catch (const DbError& e) {
    return failed(cannotOpenText(where, e), isDamage(e));
  }
}

}  // namespace rad::programs::radarchive
