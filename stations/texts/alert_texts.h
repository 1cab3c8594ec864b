#pragma once
// The words of the alerts: the settings file's refusals and each alert's message.
#include <string>

#include "stations/core/alert_settings.h"

namespace rad::stations {

// «Файл настроек оповещений «…» не принят: строка 7: …»; `file` already fit to show.
std::string alertSettingsFaultText(const AlertSettingsFault& fault, const std::string& file);

}  // namespace rad::stations
