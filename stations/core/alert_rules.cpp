/*
 * Compares each instrument's status row with the alert states kept from earlier runs and yields
 * the states and events to write. judgeAlerts goes through the rows rule by rule, builds the
 * figures as JSON and passes them to a Judge, which reads the kept states and collects the
 * changes. Conditions that last go through state() and give a begin or an end; counts of new items
 * go through notice(), which moves a mark. statusInput fills the status thresholds from the same
 * settings, and the rows must come from those, since levels and verdicts are paired by index.
 */
#include "stations/core/alert_rules.h"

#include <algorithm>

#include "output/json_writer.h"

namespace rad::stations {

using output::JsonObject;
using output::JsonValue;

StatusInput statusInput(const AlertSettings& s, int64_t now, std::optional<uint16_t> instrument) {
  StatusInput in;
  in.now = now;
  in.instrument = instrument;
  StatusThresholds& t = in.thresholds;
  // A parsed or default afterS is whole hours times 3600, so the division loses nothing: 36 h is
  // held as 129600 s and gives 36 again.
  t.silentHours = s.silent.afterS / 3600;
  t.idleHours = s.idle.afterS / 3600;
  t.clockOffsetS = s.clock.offsetS;
  t.clockDriftSPerDay = s.clock.driftSPerDay;
  t.failedInARow = static_cast<int>(s.failed.inARow);
  t.gapS = s.gap.longerThanS;
  // Levels already in the input are dropped, so that verdict i of a mean belongs to levelsBqM3[i],
  // as judgeAlerts assumes.
  in.stats.levels.clear();
  for (const int64_t level : s.level.levelsBqM3)
    in.stats.levels.push_back({viewer::reports::LevelKind::Activity, static_cast<double>(level),
                               viewer::reports::LevelPurpose::ControlLevel});
  return in;
}

namespace {

bool has(const InstrumentStatus& r, Reason why) {
  return std::find(r.reasons.begin(), r.reasons.end(), why) != r.reasons.end();
}

// Judge::state compares figures as strings, so the order in which keys are written must stay the
// same between runs; another order would count as changed figures.
std::string text(const JsonObject& o) { return output::toJson(o, output::KeyOrder::AsWritten); }

JsonValue orNull(const std::optional<int64_t>& v) { return JsonValue::orNull(v); }

class Judge {
 public:
  Judge(const std::map<AlertStateKey, AlertState>& states, int64_t now) : states_(states), now_(now) {}

  // A rule with a state: `active` nullopt keeps it as it is.
  void state(uint16_t instrument, const char* rule, int64_t level, std::optional<bool> active,
             const JsonObject& figures) {
    const AlertStateKey key{instrument, rule, level};
    const auto it = states_.find(key);
    // A state not kept yet counts as inactive: a first true begins an alert, a first false only
    // stores a row without an event.
    const bool was = it != states_.end() && it->second.active;
    const bool now = active.value_or(was);
    const std::string prefix = std::to_string(instrument) + "/" + rule + "/" + std::to_string(level) + "/";
    // since moves only when the state flips or is new. Otherwise the kept time is carried on,
    // because the end's key is built from it.
    AlertChange c{key, {now, was == now && it != states_.end() ? it->second.since : now_, text(figures), {}}, {}};
    if (now != was) {
      // An end names the begin it ends, so that each is one key however often it is judged.
      const int64_t began = now ? now_ : it->second.since;
      // If instrument 7 falls silent at 1000 and is heard again at 5000, the keys are
      // 7/silent/0/begin/1000 and 7/silent/0/end/1000, while the end's own time is 5000.
      c.event = event(instrument, rule, level, now ? AlertKind::Begin : AlertKind::End,
                      prefix + (now ? "begin/" : "end/") + std::to_string(began), figures);
    } else if (it != states_.end() && it->second.figures == c.next.figures) {
      return;  // nothing to write
    }
    out_.push_back(std::move(c));
  }

  // A rule that announces what is new: `mark` the last item now, `announce` whether
  // there is something since the last announced.
  void notice(uint16_t instrument, const char* rule, int64_t mark, bool announce, const JsonObject& figures) {
    const AlertStateKey key{instrument, rule, 0};
    const auto it = states_.find(key);
    // An unchanged mark means there is nothing to write, so repeating a run gives no second
    // notice.
    if (it != states_.end() && it->second.mark == mark) return;
    AlertChange c{key, {false, now_, text(figures), mark}, {}};
    // The new mark is stored even when nothing is announced; a first run without news thereby sets
    // the point later runs count from.
    if (announce)
      c.event = event(instrument, rule, 0, AlertKind::Notice,
                      std::to_string(instrument) + "/" + rule + "/notice/" + std::to_string(mark), figures);
    out_.push_back(std::move(c));
  }

  // Empty when the rule has no kept row or the row has no mark; callers treat both as a first run.
  std::optional<int64_t> mark(uint16_t instrument, const char* rule) const {
    const auto it = states_.find({instrument, rule, 0});
    return it == states_.end() ? std::nullopt : it->second.mark;
  }

  std::vector<AlertChange> take() { return std::move(out_); }

 private:
  AlertEvent event(uint16_t instrument, const char* rule, int64_t level, AlertKind kind, std::string key,
                   const JsonObject& figures) const {
    AlertEvent e;
    e.key = std::move(key);
    e.instrument = instrument;
    e.rule = rule;
    e.level = level;
    e.kind = kind;
    e.at = now_;
    e.figures = figures;
    return e;
  }
  // Held by reference, so the caller's map must outlive the Judge. It is not updated during a run:
  // each rule is judged by the states as they were at the start.
  const std::map<AlertStateKey, AlertState>& states_;
  int64_t now_;
  std::vector<AlertChange> out_;
};

}  // namespace

std::vector<AlertChange> judgeAlerts(const std::vector<InstrumentStatus>& rows, const AlertSettings& s,
                                     const std::map<AlertStateKey, AlertState>& states, int64_t now) {
  using viewer::reports::Verdict;
  Judge judge(states, now);
  for (const InstrumentStatus& r : rows) {
    const uint16_t n = r.instrument;
    if (s.level.on) {
      // Only kMonthWindowS selects the month's mean; another value falls back to the day's.
      const MeanFigures& m = s.level.windowS == kMonthWindowS ? r.month : r.day;
      for (std::size_t i = 0; i < s.level.levelsBqM3.size(); ++i) {
        const int64_t level = s.level.levelsBqM3[i];
        JsonObject f;
        f["level_bq_m3"] = level;
        f["window_h"] = s.level.windowS / 3600;
        f["mean_bq_m3"] = m.known ? JsonValue(m.mean) : JsonValue();
        f["u_bq_m3"] = m.known ? JsonValue(m.expanded) : JsonValue();
        f["measurements"] = m.measurements;
        f["coverage"] = m.coverage;
        // Stays empty without a mean, without a verdict for this level, or when the verdict is
        // neither of the two below; Judge::state then keeps the old state. At level 200, a mean of
        // 250 with U 30 exceeds (220), while 210 with U 30 spans 180 to 240 and changes nothing.
        std::optional<bool> active;
        if (m.known && i < m.verdicts.size()) {
          if (m.verdicts[i].verdict == Verdict::Exceeds) active = true;
          if (m.verdicts[i].verdict == Verdict::Conforms) active = false;
        }
        judge.state(n, kRuleLevel, level, active, f);
      }
    }
    // Without any attempt there is no station to be silent or idle (files added by hand).
    if (s.silent.on && r.lastAttempt) {
      JsonObject f;
      f["last_attempt_age_s"] = orNull(r.lastAttemptAgeS);
      f["threshold_s"] = s.silent.afterS;
      judge.state(n, kRuleSilent, 0, has(r, Reason::Silent), f);
    }
    if (s.idle.on && r.lastAttempt) {
      JsonObject f;
      f["last_new_data_age_s"] = r.lastNewDataAt ? JsonValue(now - *r.lastNewDataAt) : JsonValue();
      f["threshold_s"] = s.idle.afterS;
      judge.state(n, kRuleIdle, 0, has(r, Reason::Idle), f);
    }
    if (s.clock.on && r.lastAttempt) {
      JsonObject f;
      f["offset_s"] = orNull(r.clock.offsetS);
      f["drift_s_per_day"] = r.clock.driftSPerDay ? JsonValue(*r.clock.driftSPerDay) : JsonValue();
      f["offset_threshold_s"] = s.clock.offsetS;
      f["drift_threshold_s_per_day"] = s.clock.driftSPerDay;
      // Offset and drift share one state: when one clears while the other lasts, the alert goes on
      // without an event.
      judge.state(n, kRuleClock, 0, has(r, Reason::ClockOffset) || has(r, Reason::ClockDrift), f);
    }
    if (s.failed.on && r.lastAttempt) {
      JsonObject f;
      f["failed_in_a_row"] = r.failedInARow;
      f["last_exit_status"] = r.lastAttempt->exitStatus;
      f["threshold"] = s.failed.inARow;
      judge.state(n, kRuleFailed, 0, has(r, Reason::FailedRun), f);
    }
    if (s.conflict.on) {
      // The archive keeps every conflict: their number only grows.
      const std::optional<int64_t> seen = judge.mark(n, kRuleConflict);
      // A first run takes the status's own count, later ones the difference from the mark: mark 4
      // and 6 conflicts give 2.
      const int64_t fresh = seen ? r.conflicts - *seen : r.newConflicts;
      JsonObject f;
      f["conflicts"] = r.conflicts;
      f["new_conflicts"] = std::max<int64_t>(fresh, 0);
      if (!seen || r.conflicts != *seen) judge.notice(n, kRuleConflict, r.conflicts, fresh > 0, f);
    }
    if (s.gap.on) {
      // Gaps between measurements (the open one up to now is the silent and idle rules'),
      // marked by where the last announced one ends.
      const std::optional<int64_t> seen = judge.mark(n, kRuleGap);
      // INT64_MIN lets the first counted gap set the mark.
      int64_t last = seen.value_or(INT64_MIN), longest = 0, count = 0;
      for (const viewer::reports::TimeSpan& g : r.gaps.spans) {
        // Without lastEndS no gap counts. With mark 5000, gaps ending at 4000 and 5000 are
        // skipped, and one ending at 9000 counts and becomes the mark, provided lastEndS is later
        // than 9000.
        if (!r.lastEndS || g.to >= *r.lastEndS || (seen && g.to <= *seen)) continue;
        ++count;
        longest = std::max(longest, g.to - g.from);
        last = std::max(last, g.to);
      }
      JsonObject f;
      f["new_gaps"] = count;
      f["longest_new_s"] = longest;
      f["threshold_s"] = s.gap.longerThanS;
      // Without a new gap nothing is written, so the INT64_MIN start value never reaches the
      // store.
      if (count > 0) judge.notice(n, kRuleGap, last, true, f);
    }
  }
  return judge.take();
}

}  // namespace rad::stations
