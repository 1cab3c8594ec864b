#pragma once
// The words of «Сводка станций»: its title and button, the columns of `radarchive
// status` and each cell's text of an instrument's status (the states, results,
// durations and reasons in the network's words, stations/texts), and what the line
// under the table says of the last read. Plain C++: no Qt.
#include <cstdint>
#include <string>

#include "stations/core/station_status.h"
#include "stations/texts/station_texts.h"

namespace rad::viewer::stations {

inline constexpr const char* kStationsTitle = "Сводка станций";
inline constexpr const char* kRefreshWord = "Обновить";
inline constexpr const char* kRefreshingWord = "Обновление…";

// The table's columns, in `radarchive status`'s order.
using ColumnId = rad::stations::StatusColumn;
inline constexpr int kColumnCount = rad::stations::kStatusColumnCount;

// radarchive status's title of the column, capitalised and broken where the header
// has two lines.
std::string columnTitle(ColumnId column);
// The cell's text at `input.now`; empty where the archive has no such figure.
std::string cellText(const rad::stations::InstrumentStatus& status, ColumnId column,
                     const rad::stations::StatusInput& input);

// "Архив: …; обновлено 02.01.27 20:41:03 (строк: 20)."
std::string readText(const std::string& where, int64_t readAt, std::size_t rows);
// Why the archive was not read, and since when the rows shown are (0: none shown).
std::string failedText(const std::string& error, int64_t shownAt);

}  // namespace rad::viewer::stations
