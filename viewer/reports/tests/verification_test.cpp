// The verification record's dates: what the settings file and the dialog accept, and
// whether a record covers the last day of the measurements.
#include "viewer/reports/core/verification.h"

#include <gtest/gtest.h>

namespace rad {
namespace {

using viewer::reports::CalendarDate;

// Each case spells one date both ways, and the two parsers must agree on whether it exists. 2000
// is a leap year and 1900 is not, since a century year needs to divide by 400.
TEST(VerificationDates, OnlyDaysOfTheCalendarInEitherSpelling) {
  struct Case {
    const char* iso;
    const char* typed;
    bool exists;
  };
  for (const Case c : {Case{"2027-03-11", "11.03.2027", true}, Case{"2028-02-29", "29.02.2028", true},
                       Case{"2000-02-29", "29.02.2000", true}, Case{"2027-02-29", "29.02.2027", false},
                       Case{"1900-02-29", "29.02.1900", false}, Case{"2027-04-31", "31.04.2027", false},
                       Case{"2027-13-01", "01.13.2027", false}, Case{"2027-00-10", "10.00.2027", false}}) {
    const auto iso = viewer::reports::parseIsoDate(c.iso);
    const auto typed = viewer::reports::parseTypedDate(c.typed);
    EXPECT_EQ(iso.has_value(), c.exists) << c.iso;
    EXPECT_EQ(typed.has_value(), c.exists) << c.typed;
    // Without both values there is nothing to dereference, and dates that do not exist end here.
    if (!iso || !typed) continue;
    EXPECT_EQ(*iso, *typed);
    // Formatting must give back exactly the text that was parsed.
    EXPECT_EQ(viewer::reports::isoDateText(*iso), c.iso);
    EXPECT_EQ(viewer::reports::typedDateText(*iso), c.typed);
  }
  // Digits and separators are fixed in number and place; "+027-03-11" has the right length but a
  // sign for a digit.
  for (const char* bad : {"2027-3-11", " 2027-03-11", "2027-03-11 ", "2027/03/11", "11.03.2027", "", "+027-03-11"})
    EXPECT_FALSE(viewer::reports::parseIsoDate(bad)) << bad;
  for (const char* bad : {"11.3.2027", "2027-03-11", "11.03.27", "11,03,2027", "1a.03.2027"})
    EXPECT_FALSE(viewer::reports::parseTypedDate(bad)) << bad;
}

// The last day itself still counts as covered. 31.12.2026 has a later month and day than
// 11.03.2027 and 01.01.2028 earlier ones, so the year has to be compared first.
TEST(VerificationDates, ARecordCoversItsLastDayAndNoDayAfter) {
  using viewer::reports::VerificationState;
  viewer::reports::VerificationTable book;
  book.set(400, {"С-1", {2027, 3, 11}});
  // Lookups go through the VerificationBook interface and must see later changes made to the
  // table.
  const viewer::reports::VerificationBook& lookup = book;
  EXPECT_EQ(verificationState(lookup.find(400), {2027, 3, 11}), VerificationState::Valid);
  EXPECT_EQ(verificationState(lookup.find(400), {2026, 12, 31}), VerificationState::Valid);
  EXPECT_EQ(verificationState(lookup.find(400), {2027, 3, 12}), VerificationState::Expired);
  EXPECT_EQ(verificationState(lookup.find(400), {2028, 1, 1}), VerificationState::Expired);
  EXPECT_EQ(verificationState(lookup.find(401), {2027, 1, 1}), VerificationState::Missing);
  book.erase(400);
  EXPECT_FALSE(lookup.find(400));
}

}  // namespace
}  // namespace rad
