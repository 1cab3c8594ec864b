#pragma once
// The verification record of each instrument (the certificate and the day it is valid
// until), looked up by the instrument's number. The protocol prints it and warns when
// the measurements fall outside it. Plain C++: no Qt. Kept behind VerificationBook so
// that the records can live elsewhere (the archive) without the protocol knowing.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "measurement/time_record.h"

namespace rad::viewer::reports {

struct CalendarDate {
  int year = 0, month = 0, day = 0;
  auto operator<=>(const CalendarDate&) const = default;
};

// A date of the Gregorian calendar from "2027-03-13" (as files keep it) or "13.03.2027"
// (as people type it); nothing for any other text or a day that does not exist.
std::optional<CalendarDate> parseIsoDate(std::string_view s);
std::optional<CalendarDate> parseTypedDate(std::string_view s);
std::string isoDateText(const CalendarDate& d);    // "2027-03-13"
std::string typedDateText(const CalendarDate& d);  // "13.03.2027"
// The day of an instrument's time record read in `year`.
CalendarDate dateOf(const measurement::TimeRecord& r, uint16_t year);

struct VerificationRecord {
  std::string certificate;  // its number as issued
  CalendarDate validUntil;  // the last day it covers
  bool operator==(const VerificationRecord&) const = default;
};

// Where the records are kept.
class VerificationBook {
 public:
  virtual ~VerificationBook() = default;
  virtual std::optional<VerificationRecord> find(uint16_t instrument) const = 0;
};

// The records as a table in memory (the lab's settings file fills it).
class VerificationTable : public VerificationBook {
 public:
  std::optional<VerificationRecord> find(uint16_t instrument) const override;
  void set(uint16_t instrument, VerificationRecord record) { records_[instrument] = std::move(record); }
  void erase(uint16_t instrument) { records_.erase(instrument); }
  const std::map<uint16_t, VerificationRecord>& records() const { return records_; }
  bool operator==(const VerificationTable& other) const { return records_ == other.records_; }

 private:
  std::map<uint16_t, VerificationRecord> records_;
};

// Whether measurements that end on `lastDay` are covered: valid through the day it names.
enum class VerificationState { Missing, Valid, Expired };
VerificationState verificationState(const std::optional<VerificationRecord>& record, const CalendarDate& lastDay);

}  // namespace rad::viewer::reports
