#pragma once
// The words of the alerts: the settings file's refusals and each alert's message.
#include <string>

#include "stations/core/alert_settings.h"
#include "stations/core/alert_store.h"
#include "stations/core/station_status.h"

namespace rad::stations {

// «Файл настроек оповещений «…» не принят: строка 7: …»; `file` already fit to show.
std::string alertSettingsFaultText(const AlertSettingsFault& fault, const std::string& file);

// An event's mail subject, its text (instrument, station, figures and rule) and the
// journal's priority, from the row it was judged by.
struct AlertWords {
  std::string subject, body;
  int priority = 4;
};
AlertWords alertWords(const AlertEvent& event, const InstrumentStatus& row, const AlertSettings& settings);

// The archive's own damage, as an alert: `what` is the archive's message.
AlertWords damageWords(const std::string& where, const std::string& what, bool ended);

// The rule's name in a line: «уровень 200 Бк/м³», «молчание станции», …
std::string ruleWords(const std::string& rule, int64_t level);

}  // namespace rad::stations
