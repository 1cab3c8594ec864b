/*
 * Turns the bytes of one file into a flat list of rows, one for each decoded measurement. The
 * bytes are parsed into an index, then block after block is decoded into one reused DecodedSeries,
 * and a second walk over its records sets flags and intervals. That walk carries two values: the
 * last usable time and whether the record just before was usable.
 */
#include "measurement/file_measurements.h"

#include <memory>

#include "measurement/decode.h"
#include "measurement/series_index.h"
#include "measurement/time_code.h"

namespace rad::measurement {

FileMeasurements measurementsOf(std::string_view bytes) {
  FileMeasurements out;
  auto index = std::make_unique<SeriesIndex>();
  parseSeriesIndex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), *index);
  out.instrument = index->instrumentNumber;
  out.sensitivity = index->sensitivity;
  out.series = index->seriesCount;
  auto s = std::make_unique<DecodedSeries>();
  for (std::size_t k = 1; k <= index->seriesCount; ++k) {
    if (decodeSeries(*index, k, *s).status != DecodeStatus::Ok) {
      ++out.seriesWithoutMeasurements;
      continue;
    }
    // The decoder's own walk over the records, repeated only to say why a
    // measurement has no activity; its numbers are taken as they are.
    int64_t prev = recordSeconds(s->recordYear[0], s->records[0]);
    bool prevValid = true;
    for (std::size_t i = 1; i <= s->measCount; ++i) {
      MeasurementRow m;
      m.instrument = index->instrumentNumber;
      m.sensitivity = index->sensitivity;
      m.series = s->seriesNumber;
      m.seriesIndex = static_cast<uint16_t>(i);
      m.startCode = recordCode(s->recordYear[i - 1], s->records[i - 1]);
      m.endCode = recordCode(s->recordYear[i], s->records[i]);
      m.exposureS = s->elapsedSec[i] - s->elapsedSec[i - 1];
      m.activity = s->activityKnown[i] ? s->activity[i] : kUnknownActivity;
      if (index->sensitivity == 0) m.flags |= kFlagNoSensitivity;
      const TimeRecord& r = s->records[i];
      if (checkDateTime(s->recordYear[i], r) != DateTimeCheck::Ok) {
        m.flags |= kFlagDamagedEnd;
        prevValid = false;
      } else {
        const int64_t t = recordSeconds(s->recordYear[i], r);
        // prev stays as it is, so the next record is still compared with the last usable time.
        if (t == prev) {
          m.flags |= kFlagDamagedEnd;
          prevValid = false;
        } else if (t < prev) {
          // Here the earlier time becomes the new reference; otherwise later records would be
          // flagged until they passed the old one.
          m.flags |= kFlagClockBack;
          prev = t;
          prevValid = true;
        } else {
          // With times 100, damaged, 300, prev is still 100 and prevValid false at 300, so that
          // row is marked doubled.
          if (!prevValid) m.flags |= kFlagDoubled;
          m.endS = t;
          m.startS = t - m.exposureS;
          prev = t;
          prevValid = true;
        }
      }
      if (m.flags & (kFlagDamagedEnd | kFlagClockBack)) ++out.damaged;
      out.rows.push_back(m);
    }
  }
  return out;
}

}  // namespace rad::measurement
