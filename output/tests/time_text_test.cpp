#include "output/time_text.h"

#include <gtest/gtest.h>

#include "tests/support/scoped_zone.h"

namespace rad::output {
namespace {

// The offset is the zone's at that instant (summer and winter differ), written with its
// sign and minutes, +00:00 for UTC.
TEST(ComputerTimeText, CarriesTheZonesOffsetAtThatInstant) {
  test::ScopedZone scoped;
  struct Case {
    const char* zone;
    int64_t at;
    const char* text;
  } cases[] = {
      {"UTC0", 1084000000, "2004-05-08T07:06:40+00:00"},
      {"MSK-3", 1084000000, "2004-05-08T10:06:40+03:00"},
      {"EST5EDT,M3.2.0,M11.1.0", 1084000000, "2004-05-08T03:06:40-04:00"},
      {"EST5EDT,M3.2.0,M11.1.0", 1100000000, "2004-11-09T06:33:20-05:00"},
      {"<+0530>-5:30", 0, "1970-01-01T05:30:00+05:30"},
      {"<-0330>3:30", 0, "1969-12-31T20:30:00-03:30"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.zone);
    scoped.set(k.zone);
    EXPECT_EQ(computerTimeText(k.at), k.text);
  }
}

}  // namespace
}  // namespace rad::output
