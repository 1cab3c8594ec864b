/*
 * Decodes a measurement file into one row per measurement and converts the instrument's times
 * between separate fields, a decimal code and seconds since 2000. measurementsOf parses the series
 * index, decodes series after series and walks over the records, where each neighbouring pair
 * makes a row. Codes keep damaged times as read, while a row gets seconds only when its end passes
 * checkDateTime and lies after the last good record. codeSeconds is the gate from code to seconds,
 * and parseTimeCode uses it as its final check.
 */
#include "archive/core/file_measurements.h"

#include <sodium.h>

#include <charconv>
#include <cstdio>
#include <memory>

#include "viewer/data/core/decode.h"
#include "viewer/data/core/series_index.h"

namespace rad::archive {

// Each field after the year needs to be 0 to 99 to keep its own two digits. The result needs 64
// bits: 2004-03-14 08:30:00 gives 20040314083000.
int64_t stampCode(int year, int month, int day, int hour, int minute, int second) {
  return ((((int64_t{year} * 100 + month) * 100 + day) * 100 + hour) * 100 + minute) * 100 + second;
}

namespace {
struct Fields {
  int year, month, day, hour, minute, second;
};
Fields fieldsOf(int64_t code) {
  Fields f{};
  f.second = static_cast<int>(code % 100);
  code /= 100;
  f.minute = static_cast<int>(code % 100);
  code /= 100;
  f.hour = static_cast<int>(code % 100);
  code /= 100;
  f.day = static_cast<int>(code % 100);
  code /= 100;
  f.month = static_cast<int>(code % 100);
  f.year = static_cast<int>(code / 100);
  return f;
}
viewer::data::TimeRecord recordOf(const Fields& f) {
  return viewer::data::TimeRecord{static_cast<uint8_t>(f.month), static_cast<uint8_t>(f.day),
                                  static_cast<uint8_t>(f.hour), static_cast<uint8_t>(f.minute),
                                  static_cast<uint8_t>(f.second)};
}
int64_t codeOf(int year, const viewer::data::TimeRecord& r) {
  return stampCode(year, r.month, r.day, r.hour, r.minute, r.second);
}
}  // namespace

void splitCode(int64_t code, int& year, viewer::data::TimeRecord& record) {
  const Fields f = fieldsOf(code);
  year = f.year;
  record = recordOf(f);
}

int64_t recordCode(int year, const viewer::data::TimeRecord& record) { return codeOf(year, record); }

std::optional<int64_t> codeSeconds(int64_t code) {
  // Negative codes are turned away first, because their remainders would be negative and wrap in
  // the record's bytes.
  if (code < 0) return std::nullopt;
  const Fields f = fieldsOf(code);
  if (f.year < 1900 || f.year > 9999 || f.month > 99 || f.day > 99) return std::nullopt;
  const viewer::data::TimeRecord r = recordOf(f);
  if (viewer::data::checkDateTime(f.year, r) != viewer::data::DateTimeCheck::Ok) return std::nullopt;
  return viewer::data::recordSeconds(f.year, r);
}

// Rounds the day down for times before 2000 too, so that the rest is 0 to 86399: -1 gives day -1
// and rest 86399, hence 19991231235959.
int64_t secondsCode(int64_t seconds) {
  // Days from 2000-01-01 to a civil date (the inverse of recordSeconds' calendar).
  int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
  int64_t rest = seconds - days * 86400;
  days += 10957;  // to 1970-01-01, then the usual civil-from-days
  days += 719468;
  // Counts in 400-year eras of 146097 days whose years begin on 1 March, so the leap day comes
  // last. For 0 seconds: days 730425, era 4, doe 146037, yoe 399, doy 306, mp 10, which is day 1,
  // month 1 and, as January belongs to the next civil year, 399 + 1600 + 1 = 2000.
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t doe = days - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
  return stampCode(year, month, day, static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
                   static_cast<int>(rest % 60));
}

FileMeasurements measurementsOf(std::string_view bytes) {
  FileMeasurements out;
  auto index = std::make_unique<viewer::data::SeriesIndex>();
  viewer::data::parseSeriesIndex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), *index);
  out.instrument = index->instrumentNumber;
  out.sensitivity = index->sensitivity;
  out.series = index->seriesCount;
  auto s = std::make_unique<viewer::data::DecodedSeries>();
  for (std::size_t k = 1; k <= index->seriesCount; ++k) {
    const viewer::data::DecodeOutcome outcome = viewer::data::decodeSeries(*index, k, {}, *s);
    if (outcome.status != viewer::data::DecodeStatus::Ok) {
      ++out.seriesWithoutMeasurements;
      continue;
    }
    // The decoder's own walk over the records, repeated only to say why a
    // measurement has no activity; its numbers are taken as they are.
    int64_t prev = viewer::data::recordSeconds(s->recordYear[0], s->records[0]);
    // `prev` is the time of the last good record, `prevValid` whether the record just before was
    // good. For records at 10:00, damaged, 12:00, the first row gets kFlagDamagedEnd and the
    // second, which ends well, kFlagDoubled.
    bool prevValid = true;
    for (std::size_t i = 1; i <= s->measCount; ++i) {
      MeasurementRow m;
      m.instrument = index->instrumentNumber;
      m.sensitivity = index->sensitivity;
      m.series = s->seriesNumber;
      m.seriesIndex = static_cast<uint16_t>(i);
      m.startCode = codeOf(s->recordYear[i - 1], s->records[i - 1]);
      m.endCode = codeOf(s->recordYear[i], s->records[i]);
      m.exposureS = s->elapsedSec[i] - s->elapsedSec[i - 1];
      m.activity = s->activityKnown[i] ? s->activity[i] : kUnknownActivity;
      if (index->sensitivity == 0) m.flags |= kFlagNoSensitivity;
      const viewer::data::TimeRecord& r = s->records[i];
      if (viewer::data::checkDateTime(s->recordYear[i], r) != viewer::data::DateTimeCheck::Ok) {
        m.flags |= kFlagDamagedEnd;
        prevValid = false;
      } else {
        const int64_t t = viewer::data::recordSeconds(s->recordYear[i], r);
        if (t == prev) {
          m.flags |= kFlagDamagedEnd;
          prevValid = false;
        } else if (t < prev) {
          // The earlier time becomes the new base, so later records are compared with the clock as
          // it now runs: 10:00, 09:00, 09:30 marks only the first row.
          m.flags |= kFlagClockBack;
          prev = t;
          prevValid = true;
        } else {
          if (!prevValid) m.flags |= kFlagDoubled;
          m.endS = t;
          // Derived from the exposure and not from startCode, whose record may be damaged.
          m.startS = t - m.exposureS;
          prev = t;
          prevValid = true;
        }
      }
      // Damaged rows are counted and still kept, with startS and endS empty.
      if (m.flags & (kFlagDamagedEnd | kFlagClockBack)) ++out.damaged;
      out.rows.push_back(m);
    }
  }
  return out;
}

std::string sha256Hex(std::string_view bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char hex[2 * crypto_hash_sha256_BYTES + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

int64_t activityErrorOf(int64_t activity) { return viewer::data::activityError(activity); }

std::string codeText(int64_t code) {
  const Fields f = fieldsOf(code);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", f.year, f.month, f.day, f.hour, f.minute, f.second);
  return buf;
}

std::optional<int64_t> parseTimeCode(std::string_view text) {
  int v[6] = {0, 1, 1, 0, 0, 0};
  const char seps[] = {'-', '-', 'T', ':', ':'};
  std::size_t p = 0;
  int parts = 0;
  // `parts` ends as the number of fields read: 3 is a date, 5 adds hour and minute, 6 the second;
  // a year alone, a year and month, or an hour without minutes is refused below. "2004-03-14
  // 08:30" stops at 5 and gives 20040314083000.
  for (; parts < 6; ++parts) {
    if (parts > 0) {
      if (p == text.size()) break;
      const char sep = text[p];
      if (!(sep == seps[parts - 1] || (parts == 3 && sep == ' '))) return std::nullopt;
      ++p;
    }
    const std::size_t width = parts == 0 ? 4 : 2;
    if (p + width > text.size()) return std::nullopt;
    auto [end, ec] = std::from_chars(text.data() + p, text.data() + p + width, v[parts]);
    // The number has to fill the whole width: in "T8:30" it stops at the colon after one digit and
    // is refused.
    if (ec != std::errc() || end != text.data() + p + width) return std::nullopt;
    p += width;
  }
  if (p != text.size() || parts == 1 || parts == 2 || parts == 4) return std::nullopt;
  const int64_t code = stampCode(v[0], v[1], v[2], v[3], v[4], v[5]);
  if (!codeSeconds(code)) return std::nullopt;
  return code;
}

}  // namespace rad::archive
