#pragma once
// «Сводка станций» as the viewer shows it, without a window: the status of every
// instrument (stations/core) as rows of cells with their sort keys, the rows' order
// (worst first, or by any column: numbers as numbers, times as times, the state by
// severity) and each state's colours. Plain C++: no Qt.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "stations/core/station_status.h"

namespace rad::viewer::stations {

using State = rad::stations::State;

// What a cell sorts by: a number (a count, a figure, a time in Unix seconds, a rank)
// or a text; an empty cell sorts after every value either way.
using SortKey = std::variant<std::monostate, double, std::string>;

struct Cell {
  std::string text;
  SortKey key;
};

struct Column {
  std::string title;
  bool numeric = false;  // right-aligned
};

struct StationRow {
  uint16_t instrument = 0;
  State state = State::NoData;
  std::vector<Cell> cells;  // one per column
};

struct StationTable {
  std::vector<Column> columns;
  std::vector<StationRow> rows;
};

// The rows in the statuses' order (worst first), worded at `input.now` with its thresholds.
StationTable stationTable(const std::vector<rad::stations::InstrumentStatus>& statuses,
                          const rad::stations::StatusInput& input);

// No row has a text in `column` (a SQLite archive knows no stations): the window
// leaves it out.
bool columnEmpty(const StationTable& table, int column);

// By `column`; equal keys keep their order, an empty cell goes last both ways.
void sortRows(StationTable& table, int column, bool ascending);

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};
struct StateColors {
  Rgb background, text;
};
// Light grounds apart at a glance, dark text legible on each.
StateColors stateColors(State state);

struct StationRead {
  std::string where;  // the archive, fit to show
  std::string error;  // why it was not read, in Russian; empty when it was
  StationTable table;
  int64_t readAt = 0;  // input.now
};
// The archive (empty: the default one) opened for reading, and its status.
StationRead readStations(const std::string& archive, const rad::stations::StatusInput& input);

}  // namespace rad::viewer::stations
