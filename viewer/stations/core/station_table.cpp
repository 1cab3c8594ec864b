/*
 * Turns each instrument's status into a row of cells that pair a shown text with a separate sort
 * key, so ordering doesn't depend on wording. readStations opens the archive, computes the
 * statuses and passes them to stationTable, which lays out columns and cells in ColumnId order.
 * sortRows later reorders that table in place by the keys alone, while columnEmpty looks at the
 * texts alone. Nothing is shared between calls: the table carries all the state.
 */
#include "viewer/stations/core/station_table.h"

#include <algorithm>

#include "archive/texts/archive_texts.h"
#include "viewer/archive/core/history_opening.h"
#include "viewer/stations/text/stations_text.h"

namespace rad::viewer::stations {

namespace rs = rad::stations;
using rad::archive::DownloadAttempt;

namespace {

// A missing value becomes the empty key, while a present zero stays a number and sorts among the
// values.
template <typename T>
SortKey keyOf(const std::optional<T>& v) {
  if (!v) return std::monostate{};
  return static_cast<double>(*v);
}

double resultRank(DownloadAttempt::Result r) {
  switch (r) {
    case DownloadAttempt::Result::NewData: return 0;
    case DownloadAttempt::Result::NothingNew: return 1;
    case DownloadAttempt::Result::Incomplete: return 2;
    case DownloadAttempt::Result::Failed: return 3;
  }
  return 3;
}

// A default SortKey holds monostate, its first alternative, so an unknown mean counts as empty
// whatever m.mean contains.
SortKey meanKey(const rs::MeanFigures& m) { return m.known ? SortKey(m.mean) : SortKey(); }

SortKey cellKey(const rs::InstrumentStatus& s, ColumnId c) {
  switch (c) {
    case ColumnId::Instrument: return static_cast<double>(s.instrument);
    case ColumnId::Station: return s.station ? SortKey(*s.station) : SortKey();
    case ColumnId::Status: return static_cast<double>(static_cast<int>(s.state));  // rises with concern
    case ColumnId::LastAttempt: return s.lastAttempt ? SortKey(static_cast<double>(s.lastAttempt->at)) : SortKey();
    case ColumnId::Result: return s.lastAttempt ? SortKey(resultRank(s.lastAttempt->result)) : SortKey();
    case ColumnId::LastMeasurement: return keyOf(s.lastEndS);
    case ColumnId::Offset: return keyOf(s.clock.offsetS);
    case ColumnId::Drift: return keyOf(s.clock.driftSPerDay);
    case ColumnId::SinceLast: return keyOf(s.gaps.sinceLastS);
    case ColumnId::Conflicts: return static_cast<double>(s.conflicts);
    case ColumnId::DayMean: return meanKey(s.day);
    case ColumnId::MonthMean: return meanKey(s.month);
    case ColumnId::Reasons: return {};  // the cell's text, once worded
  }
  return {};
}

// Affects alignment only, not sorting: times and means have numeric keys too, yet return false
// here.
bool numericColumn(ColumnId c) {
  switch (c) {
    case ColumnId::Instrument:
    case ColumnId::Offset:
    case ColumnId::Drift:
    case ColumnId::SinceLast:
    case ColumnId::Conflicts: return true;
    default: return false;
  }
}

}  // namespace

StationTable stationTable(const std::vector<rs::InstrumentStatus>& statuses, const rs::StatusInput& input) {
  StationTable t;
  // The loop index is cast to ColumnId, so the enumerators must run from 0 to kColumnCount - 1
  // without holes; the cells below rely on the same order.
  for (int c = 0; c < kColumnCount; ++c)
    t.columns.push_back({columnTitle(static_cast<ColumnId>(c)), numericColumn(static_cast<ColumnId>(c))});
  for (const rs::InstrumentStatus& s : statuses) {
    StationRow row{s.instrument, s.state, {}};
    for (int c = 0; c < kColumnCount; ++c)
      row.cells.push_back({cellText(s, static_cast<ColumnId>(c), input), cellKey(s, static_cast<ColumnId>(c))});
    // cellKey left this key empty. It is filled from the finished text, and an instrument without
    // reasons keeps the empty key and sorts last.
    Cell& reasons = row.cells[static_cast<std::size_t>(ColumnId::Reasons)];
    if (!reasons.text.empty()) reasons.key = reasons.text;
    t.rows.push_back(std::move(row));
  }
  return t;
}

// True for every column when the table has no rows.
bool columnEmpty(const StationTable& table, int column) {
  return std::all_of(table.rows.begin(), table.rows.end(),
                     [&](const StationRow& r) { return r.cells[static_cast<std::size_t>(column)].text.empty(); });
}

void sortRows(StationTable& table, int column, bool ascending) {
  if (column < 0 || column >= static_cast<int>(table.columns.size())) return;
  const auto c = static_cast<std::size_t>(column);
  std::stable_sort(table.rows.begin(), table.rows.end(), [&](const StationRow& x, const StationRow& y) {
    const SortKey &a = x.cells[c].key, &b = y.cells[c].key;
    const bool aEmpty = std::holds_alternative<std::monostate>(a), bEmpty = std::holds_alternative<std::monostate>(b);
    // Decided before the direction is applied: keys 5, empty, 3 give 3, 5, empty ascending and 5,
    // 3, empty descending. Two empty keys compare as equal, as stable_sort's ordering requires.
    if (aEmpty || bEmpty) return !aEmpty && bEmpty;
    // Descending swaps the operands; negating a < b would make equal keys each precede the other
    // and break the ordering.
    return ascending ? a < b : b < a;
  });
}

StateColors stateColors(State state) {
  switch (state) {
    case State::Normal: return {{0xd4, 0xee, 0xd2}, {0x10, 0x3a, 0x12}};
    case State::Attention: return {{0xff, 0xe8, 0xa3}, {0x4a, 0x35, 0x00}};
    case State::Alarm: return {{0xf6, 0xb8, 0xb4}, {0x5c, 0x00, 0x00}};
    case State::NoData: return {{0xdd, 0xdd, 0xdd}, {0x30, 0x30, 0x30}};
  }
  return {{0xff, 0xff, 0xff}, {0, 0, 0}};
}

// An ArchiveError comes back as text in `error` with the table left empty, since the table is
// assigned only once fully built. readAt and where are set before either failure can return. Other
// exception types pass through to the caller.
StationRead readStations(const std::string& archive, const rs::StatusInput& input) {
  StationRead out;
  out.readAt = input.now;
  rad::viewer::archive::ArchiveAccess a = rad::viewer::archive::openForReading(archive);
  out.where = a.where;
  if (!a.archive) {
    out.error = a.error;
    return out;
  }
  try {
    out.table = stationTable(rs::stationStatus(*a.archive, input), input);
  } catch (const rad::archive::ArchiveError& e) {
    out.error = rad::archive::errorText(e);
  }
  return out;
}

}  // namespace rad::viewer::stations
