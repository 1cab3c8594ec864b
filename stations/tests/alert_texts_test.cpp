// The words of an alert and of a status reason: the state a begin gives the row, and
// every figure with a decimal comma.
#include <gtest/gtest.h>

#include "stations/core/alert_rules.h"
#include "stations/texts/alert_texts.h"
#include "stations/texts/station_texts.h"

namespace rad::stations {
namespace {

// Checks the wording that alertWords() and reasonText() make out of a hand-filled
// InstrumentStatus, with no archive and no delivery. event() supplies the rule, kind and level,
// the row supplies the measured figures, and default AlertSettings supply the thresholds quoted in
// the bodies.
AlertEvent event(const char* rule, AlertKind kind, int64_t level = 0) {
  AlertEvent e;
  e.instrument = 7;
  e.rule = rule;
  e.level = level;
  e.kind = kind;
  return e;
}

TEST(AlertTexts, SubjectGivesTheRowsStateAndFiguresHaveADecimalComma) {
  InstrumentStatus row;
  row.instrument = 7;
  row.station = "Север";
  // The mean and its uncertainty are shown as whole numbers: 78.4 and 12.2 become "78 ± 12".
  row.day.known = true;
  row.day.mean = 78.4;
  row.day.expanded = 12.2;
  row.day.coverage = 0.96;
  row.clock.offsetS = 3;
  // Rounded differently in the two places: 6,26 in the alert, 6,3 in the status reason.
  row.clock.driftSPerDay = 6.256;
  // 5400 s / 3600 gives the 1,5 hours of the last case.
  row.lastAttemptAgeS = 5400;
  const AlertSettings settings;
  struct Case {
    AlertEvent event;
    std::string subject, inBody;
    int priority;
  };
  // The smaller the number, the more urgent: an exceeded level gets 3, a clock warning 4, the end
  // of an alert 5.
  const Case cases[] = {
      {event(kRuleLevel, AlertKind::Begin, 200), "[радон] тревога: прибор 7, станция «Север» — уровень 200 Бк/м³",
       "78 ± 12 Бк/м³ выше уровня 200 Бк/м³", 3},
      {event(kRuleClock, AlertKind::Begin), "[радон] внимание: прибор 7, станция «Север» — часы прибора",
       "уход 6,26 с/сут (порог 5,00 с/сут)", 4},
      {event(kRuleSilent, AlertKind::End), "[радон] отбой: прибор 7, станция «Север» — молчание станции",
       "последняя попытка загрузки 1,5 ч назад", 5},
  };
  for (const Case& c : cases) {
    const AlertWords w = alertWords(c.event, row, settings);
    EXPECT_EQ(w.subject, c.subject);
    EXPECT_NE(w.body.find(c.inBody), std::string::npos) << w.body;
    EXPECT_EQ(w.priority, c.priority) << c.subject;
  }
  EXPECT_NE(alertWords(event(kRuleLevel, AlertKind::Begin, 200), row, settings).body.find("покрыто 96 % окна"),
            std::string::npos);

  StatusThresholds t;
  // The reason quotes this threshold and not the 5,00 of the alert settings.
  t.clockDriftSPerDay = 2.5;
  EXPECT_EQ(reasonText(Reason::ClockDrift, row, t), "уход часов 6,3 с/сут (порог 2,5 с/сут)");
}

}  // namespace
}  // namespace rad::stations
