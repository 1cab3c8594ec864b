#pragma once
// radreport --stats --json: the statistics of a range as one JSON object, every
// figure unrounded, the members in the order the README lists them. Plain C++: no Qt.
#include <string>

#include "viewer/reports/core/range_stats.h"

namespace rad::programs::radreport {

// One line, UTF-8, without its line end.
std::string statsJson(const viewer::reports::RangeStats& st);

}  // namespace rad::programs::radreport
