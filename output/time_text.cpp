/*
 * Formats a Unix time as local ISO 8601 text, taking date, clock and offset from one localtime_r
 * result.
 */
#include "output/time_text.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace rad::output {

std::string computerTimeText(int64_t unixSeconds) {
  const std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  localtime_r(&t, &tm);
  const long offset = tm.tm_gmtoff;
  // The sign is printed separately, so the offset is made positive first: -12600 seconds gives 210
  // minutes, written -03:30.
  const long minutes = std::labs(offset) / 60;
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
  return buf;
}

}  // namespace rad::output
