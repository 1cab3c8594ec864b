#pragma once
// Rows read back from the archive's tables, for every reader of the same columns.
// Plain C++: no Qt.
#include "archive/core/archive.h"
#include "archive/core/database.h"

namespace rad::archive {

// A measurement from column `c` on: instrument, sensitivity, series, series_index,
// start_code, end_code, start_s, end_s, exposure_s, activity, flags.
inline measurement::MeasurementRow rowFrom(Statement& s, int c) {
  measurement::MeasurementRow m;
  m.instrument = static_cast<uint16_t>(s.integer(c));
  m.sensitivity = static_cast<uint16_t>(s.integer(c + 1));
  m.series = static_cast<uint16_t>(s.integer(c + 2));
  m.seriesIndex = static_cast<uint16_t>(s.integer(c + 3));
  m.startCode = s.integer(c + 4);
  m.endCode = s.integer(c + 5);
  m.startS = s.optInteger(c + 6);
  m.endS = s.optInteger(c + 7);
  m.exposureS = s.integer(c + 8);
  m.activity = s.integer(c + 9);
  m.flags = static_cast<uint32_t>(s.integer(c + 10));
  return m;
}

// A file's provenance from column `c` on: origin, port, computer_time, clock_offset_s, incomplete.
inline Provenance provenanceFrom(Statement& s, int c) {
  Provenance p;
  p.origin = s.text(c) == "download" ? Provenance::Origin::Download : Provenance::Origin::Manual;
  p.port = s.text(c + 1);
  p.computerTime = s.optInteger(c + 2);
  p.clockOffsetS = s.optInteger(c + 3);
  p.incomplete = s.integer(c + 4) != 0;
  return p;
}

}  // namespace rad::archive
