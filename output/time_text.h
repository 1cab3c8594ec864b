#pragma once
// A time of this computer's clock as every program's JSON writes it: ISO 8601 with the
// offset from UTC that the computer's zone had at that instant ("+03:00", also
// "+00:00", never "Z"). The instrument's clock keeps no zone, so its times are written
// without one (measurement/time_code). Plain C++: no Qt.
#include <cstdint>
#include <string>

namespace rad::output {

std::string computerTimeText(int64_t unixSeconds);

}  // namespace rad::output
