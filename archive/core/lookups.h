#pragma once
// The look-ups whose cost must follow the work, not the history, as the archive runs
// them: here once, so that the tests read their query plans from the very text.
// Plain C++: no Qt.

namespace rad::archive {

// The stored measurements of an instrument whose interval overlaps [lo, hi), on the
// index measurement_end (instrument, end_s): 1 instrument, 2 lo, 3 hi + the
// instrument's longest measurement, 4 hi. The third
// bound follows from the fourth and keeps the range on end_s closed above, so an
// old file added to a long history visits only what it overlaps.
inline constexpr const char* kOverlapQuery =
    "SELECT id, start_s, end_s, start_code, end_code, activity FROM measurement"
    " WHERE instrument = ? AND end_s > ? AND end_s < ? AND start_s < ?";

// The measurements of an instrument starting in [from, to), by start, on the unique
// key (instrument, start_code, end_code, activity), each with its
// later sources and whether a conflict names it: 1 instrument, 2 from, 3 to. The
// conflicts are found from the period's own measurements, never from the
// instrument's whole history.
inline constexpr const char* kPeriodQuery =
    "SELECT m.id, m.instrument, m.sensitivity, m.series, m.series_index, m.start_code, m.end_code, m.start_s,"
    " m.end_s, m.exposure_s, m.activity, m.flags, m.file_id,"
    " (SELECT count(*) FROM measurement_source x WHERE x.measurement_id = m.id),"
    " CASE WHEN EXISTS (SELECT 1 FROM measurement_conflict c WHERE c.existing_id = m.id)"
    " OR EXISTS (SELECT 1 FROM measurement_conflict c WHERE c.new_id = m.id) THEN 1 ELSE 0 END"
    " FROM measurement m WHERE m.instrument = ? AND m.start_code >= ? AND m.start_code < ?"
    " ORDER BY m.start_code, m.end_code, m.activity";

}  // namespace rad::archive
