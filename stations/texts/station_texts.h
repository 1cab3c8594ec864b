#pragma once
// The words of the network's status: states, why a row is not normal, the results
// of downloads. Plain C++: no Qt.
#include <string>

#include "archive/core/archive.h"
#include "stations/core/station_status.h"

namespace rad::stations {

std::string stateText(State s);    // "норма", "внимание", "тревога", "нет данных"
std::string stateName(State s);    // "normal", "attention", "alarm", "no_data": for scripts
std::string reasonName(Reason r);  // "silent", "failed_run", …: for scripts
// "нет попыток загрузки 30 ч", …: the rule with the row's figure.
std::string reasonText(Reason r, const InstrumentStatus& row, const StatusThresholds& t);
// "новые данные", "нового нет", "неполная", "не удалась, код 3".
std::string attemptResultText(archive::DownloadAttempt::Result result, int exitStatus);
// "5 мин", "3 ч", "2 сут": how long, rounded down to its largest unit.
std::string durationText(int64_t seconds);

}  // namespace rad::stations
