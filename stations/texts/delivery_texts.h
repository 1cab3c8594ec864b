#pragma once
// A delivery of an alert in words for people, in Russian: why it did not reach them,
// for the archive's record and the program's report. Plain C++: no Qt.
#include <string>

#include "stations/core/alert_delivery.h"

namespace rad::stations {

// "" for a delivered alert; else one sentence, lower case, no full stop, without the
// program's own output (the outcome's detail, which the caller shows beside it).
std::string deliveryFailureText(const DeliveryOutcome& outcome);

}  // namespace rad::stations
