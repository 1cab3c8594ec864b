/*
 * Puts a refused settings file and each alert event into Russian sentences for people. For a
 * refusal, the kind of fault picks one clause, which is set after a fixed opening and the line
 * number. For an alert, the event says what happened (rule, phase, instrument, level), while the
 * status row and the settings supply most of the figures; together they become a subject, a body
 * and a journal priority. Damage to the archive has its own builder, because it needs neither an
 * event nor a row. No function here keeps state between calls.
 */
#include "stations/texts/alert_texts.h"

#include <cstdio>

#include "files/texts/file_texts.h"
#include "stations/core/alert_rules.h"
#include "stations/texts/station_texts.h"

namespace rad::stations {

namespace {

// As the settings file writes it: a decimal point.
std::string number(double v) {
  // %g keeps six significant digits and drops trailing zeros: 24.0 gives "24" and 0.5 gives "0.5",
  // while 1000000 would turn into "1e+06".
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

}  // namespace

std::string alertSettingsFaultText(const AlertSettingsFault& f, const std::string& file) {
  using Kind = AlertSettingsFault::Kind;
  const std::string head =
      "Файл настроек оповещений " + file + " не принят целиком, ни одно правило из него не действует: ";
  const std::string where = f.line ? "строка " + std::to_string(f.line) + ": " : std::string();
  const std::string entry = "«" + f.key + "» в [" + f.group + "]";
  std::string why;
  // There is no default label, so a compiler that checks enum switches can report a Kind added
  // without words. Such a kind would leave `why` empty.
  switch (f.kind) {
    case Kind::TooLarge:
      // Integer division: a limit of 65536 bytes would read as 64 КиБ, and one that is not a
      // multiple of 1024 is rounded down.
      why = "файл больше " + std::to_string(kAlertSettingsLimit / 1024) + " КиБ, это не файл настроек";
      break;
    case Kind::NotPlainText:
    case Kind::BadGroupHeader:
    // Faults of the ini format itself take their words from the files module. They return at once
    // because the line number is passed on there, and adding `where` as well would be a second
    // mention. The result of iniKind is dereferenced unchecked, so only kinds it has a counterpart
    // for may share this branch.
    case Kind::NoEquals: return head + files::iniFaultReason({*files::iniKind(f.kind), f.line, f.group}) + ".";
    case Kind::OutsideGroup: why = "«" + f.key + "» вне раздела: каждое значение стоит в своём разделе"; break;
    case Kind::UnknownGroup: why = "неизвестный раздел [" + f.group + "]"; break;
    case Kind::RepeatedGroup: why = "раздел [" + f.group + "] второй раз"; break;
    case Kind::UnknownEntry: why = "неизвестное имя " + entry; break;
    case Kind::RepeatedEntry: why = entry + " второй раз"; break;
    case Kind::NotPlainValue:
      why = entry + ": значение пишется без кавычек, «\\», «;» и «@» в начале (комментарий — отдельной строкой)";
      break;
    case Kind::NotBoolean: why = entry + ": нужно true или false"; break;
    case Kind::NotWindow: why = entry + ": нужно 24h (последние сутки) или 30d (последние 30 суток)"; break;
    case Kind::NotNumber: why = entry + ": не число"; break;
    // The bounds go through number(), not decimalText(), so they can be typed into the file as
    // shown: 0.5, not "0,5".
    case Kind::OutOfRange: why = entry + ": нужно от " + number(f.low) + " до " + number(f.high); break;
    case Kind::RepeatedLevel: why = entry + ": уровень указан дважды"; break;
    case Kind::NotAbsolutePath: why = entry + ": нужен полный путь к программе (от «/»)"; break;
    case Kind::EmptyWord: why = entry + ": пустое слово в списке (две запятые подряд?)"; break;
    case Kind::BadAddress: why = entry + ": нужны адреса вида имя@узел через запятую"; break;
  }
  return head + where + why + ".";
}

}  // namespace rad::stations

namespace rad::stations {

namespace {

// Keeps tenths and never changes to days, unlike durationText: 7200 gives "2 ч", 5400 gives "1,5
// ч" and 172800 gives "48 ч".
std::string hours(int64_t seconds) {
  if (seconds % 3600 == 0) return std::to_string(seconds / 3600) + " ч";
  return decimalText(static_cast<double>(seconds) / 3600, 1) + " ч";
}

// An event without an instrument number shows "?", and the station is added only when the row has
// one.
std::string instrumentWords(const AlertEvent& e, const std::optional<std::string>& station) {
  std::string s = "прибор " + (e.instrument ? std::to_string(*e.instrument) : std::string("?"));
  if (station) s += ", станция «" + *station + "»";
  return s;
}

}  // namespace

std::string ruleWords(const std::string& rule, int64_t level) {
  if (rule == kRuleLevel) return "уровень " + std::to_string(level) + " Бк/м³";
  if (rule == kRuleSilent) return "молчание станции";
  if (rule == kRuleIdle) return "прибор не даёт новых данных";
  if (rule == kRuleClock) return "часы прибора";
  if (rule == kRuleFailed) return "неудачные загрузки подряд";
  if (rule == kRuleConflict) return "новые конфликты";
  if (rule == kRuleGap) return "новые промежутки без измерений";
  if (rule == kRuleArchive) return "повреждение архива";
  // A rule with no words here is shown by its own key, so the message still names it.
  return rule;
}

// The figures are read from `r` and `s` at the time of the call, so both must be the ones the
// event was judged by; otherwise the text would quote a value that did not raise the alert.
AlertWords alertWords(const AlertEvent& e, const InstrumentStatus& r, const AlertSettings& s) {
  const bool begins = e.kind == AlertKind::Begin, ends = e.kind == AlertKind::End;
  // The rules whose alert makes a status row «тревога»; the others make it «внимание».
  const bool alarm = e.rule == kRuleLevel || e.rule == kRuleSilent || e.rule == kRuleFailed;
  AlertWords w;
  // A kind that is neither Begin nor End is a single happening without a later all-clear, hence
  // «событие».
  const std::string phase = begins ? stateText(alarm ? State::Alarm : State::Attention) : ends ? "отбой" : "событие";
  w.subject = "[радон] " + phase + ": " + instrumentWords(e, r.station) + " — " + ruleWords(e.rule, e.level);
  std::string what;
  if (e.rule == kRuleLevel) {
    // The figures and the window's name hang on the same comparison and must change together. Any
    // window other than the month reads as 24 hours.
    const MeanFigures& m = s.level.windowS == kMonthWindowS ? r.month : r.day;
    const std::string window = s.level.windowS == kMonthWindowS ? "30 суток" : "24 ч";
    const std::string mean =
        m.known ? decimalText(m.mean, 0) + " ± " + decimalText(m.expanded, 0) + " Бк/м³" : "не определена";
    // Coverage is a fraction of the window: 0.97 is shown as 97 %.
    what = "средняя ОА за последние " + window + " " + mean + (begins ? " выше уровня " : " уже не выше уровня ") +
           std::to_string(e.level) + " Бк/м³ с учётом неопределённости U (измерений " + std::to_string(m.measurements) +
           ", покрыто " + decimalText(m.coverage * 100, 0) + " % окна)";
  } else if (e.rule == kRuleSilent) {
    what = begins ? "нет ни одной попытки загрузки " + hours(r.lastAttemptAgeS.value_or(0)) + " (порог " +
                        hours(s.silent.afterS) + ")"
                  : "станция снова на связи: последняя попытка загрузки " + hours(r.lastAttemptAgeS.value_or(0)) +
                        " назад";
  } else if (e.rule == kRuleIdle) {
    what = begins ? "загрузки проходят, но новых измерений нет дольше " + hours(s.idle.afterS) +
                        ": прибор, похоже, не измеряет"
                  : "прибор снова даёт новые измерения";
  } else if (e.rule == kRuleClock) {
    // Offset and drift may each be missing on their own, so each says so separately and still
    // shows its threshold.
    std::string figures = "смещение " + (r.clock.offsetS ? std::to_string(*r.clock.offsetS) + " с" : "неизвестно") +
                          " (порог " + std::to_string(s.clock.offsetS) + " с), уход " +
                          (r.clock.driftSPerDay ? decimalText(*r.clock.driftSPerDay, 2) + " с/сут" : "неизвестен") +
                          " (порог " + decimalText(s.clock.driftSPerDay, 2) + " с/сут)";
    what = (begins ? "часы прибора вне допуска: " : "часы прибора снова в допуске: ") + figures;
  } else if (e.rule == kRuleFailed) {
    what = begins ? "неудачных или неполных загрузок подряд " + std::to_string(r.failedInARow) + " (порог " +
                        std::to_string(s.failed.inARow) + "), последняя с кодом " +
                        std::to_string(r.lastAttempt ? r.lastAttempt->exitStatus : 0)
                  : "загрузка снова удалась";
  } else if (e.rule == kRuleConflict) {
    // The wording does not depend on the phase, and the count is the row's total, not only the new
    // conflicts.
    what = "загрузки расходятся об одних и тех же измерениях: всего конфликтов " + std::to_string(r.conflicts) +
           " (radarchive conflicts --instrument " + std::to_string(r.instrument) + ")";
  } else if (e.rule == kRuleGap) {
    std::string longest = "0";
    // The longest gap comes from the event's own figures, not from the row. The type is checked
    // first because std::get throws on the wrong alternative.
    for (const auto& [k, v] : e.figures.members())
      if (k == "longest_new_s" && std::holds_alternative<int64_t>(v.variant()))
        longest = hours(std::get<int64_t>(v.variant()));
    what = "в записи появились промежутки без измерений длиннее " + hours(s.gap.longerThanS) + ", самый долгий " +
           longest + " (radarchive gaps --instrument " + std::to_string(r.instrument) + ")";
  }
  w.body = "Прибор " + (e.instrument ? std::to_string(*e.instrument) : std::string("?")) +
           (r.station ? ", станция «" + *r.station + "»" : std::string()) + ": " + what +
           ". Правило: " + ruleWords(e.rule, e.level) + " (" + e.rule + ").";
  // Lower is more urgent, as in syslog: the end of any alert is 5, the beginning of a silence is
  // 3, and the beginning of an idle spell or a single event is 4.
  w.priority = ends ? 5 : begins && alarm ? 3 : 4;
  return w;
}

// `what` is used only while the damage lasts, and «Правило» follows it after a mere space, so it
// should bring its own full stop. The rule's name is spelt out here as well as in ruleWords, so a
// new wording has to be made in both.
AlertWords damageWords(const std::string& where, const std::string& what, bool ended) {
  AlertWords w;
  w.subject = std::string("[радон] ") + (ended ? "отбой" : "тревога") + ": архив " + where + " — повреждение архива";
  w.body =
      ended ? "Архив " + where + " снова открывается и проходит свои проверки. Правило: повреждение архива (archive)."
            : "Архив " + where + " не проходит своих проверок, оповещения по приборам не вычислены: " + what +
                  " Правило: повреждение архива (archive).";
  // 2 ranks above anything alertWords gives, since no instrument's alerts are worked out
  // meanwhile.
  w.priority = ended ? 5 : 2;
  return w;
}

}  // namespace rad::stations
