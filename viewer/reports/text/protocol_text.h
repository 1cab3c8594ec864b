#pragma once
// What the measurement protocol says: the lab's fields, their names on the command
// line, and everything written on its first page. Plain C++.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "measurement/series_index.h"
#include "viewer/reports/core/range_stats.h"

namespace rad::viewer::reports {

inline constexpr const char* kProtocolTitle = "Протокол измерений объёмной активности радона";

// The lab's fields, in the order the protocol lists them.
inline constexpr std::size_t kProtocolFieldCount = 5;
using ProtocolFields = std::array<std::string, kProtocolFieldCount>;
// «Организация», «Объект и адрес», «Помещение», «Оператор», «Примечание».
const std::array<const char*, kProtocolFieldCount>& protocolFieldCaptions();
// A field by its name on the command line: organization, object, room, operator,
// note, or the Russian caption's first word in lower case (организация, объект, …).
std::optional<std::size_t> protocolFieldByName(std::string_view name);
// A value as it goes on the page: control characters become blanks, at most
// kProtocolFieldMax characters (UTF-8 letters kept whole).
inline constexpr std::size_t kProtocolFieldMax = 200;
std::string protocolFieldValue(std::string_view typed);

// What the viewer remembers for the next protocol: the lab's fields and the figures
// of the verdict.
struct ProtocolSettings {
  ProtocolFields fields;
  StatsSettings stats;
  bool operator==(const ProtocolSettings&) const = default;
};

// Everything the protocol states besides the graph and the table (UTF-8).
struct ProtocolFacts {
  ProtocolFields fields;
  uint16_t instrumentNumber = 0;
  uint16_t sensitivity = 0;  // hundredths of 10^-5
  std::string seriesTitle;
  std::string fileName;        // without its folder
  std::string sha256;          // hexadecimal
  bool hashCoversFile = true;  // false: the file is longer than what was read
  uint64_t bytesHashed = 0;
  std::string program;    // "radreport 1.0"
  std::string issueDate;  // "15.12.2026"
  RangeStats stats;
};

// The facts of a decoded series' range read from `path`, issued today by `program`.
ProtocolFacts makeProtocolFacts(const measurement::SeriesIndex& index, const measurement::DecodedSeries& s,
                                const std::string& path, const ProtocolFields& fields, const RangeStats& stats,
                                const std::string& program);

// The lines of the first page under the title, by section; a section's first line is its heading.
struct ProtocolLine {
  std::string text;
  bool heading = false;
};
std::vector<ProtocolLine> protocolSummaryLines(const ProtocolFacts& f);
// The table pages' line about ЭРОА: the range's value with its U, never the whole
// series' one, which would contradict the summary.
std::string rangeEroaLine(const RangeStats& st);
// "2,50 · 10⁻⁵ м³·Бк⁻¹·с⁻¹", as ГОСТ 8.417 writes the unit.
std::string sensitivityText(uint16_t sensitivity);
// "стр. 2 из 5"
std::string pageNumberText(int page, int pages);
// The mark of a damaged measurement in the table, and what it means.
inline constexpr const char* kDamagedMark = " *";
// Whether the table of the range holds a damaged row (the period may also hold one before it).
bool damagedInTable(const RangeStats& st);
inline constexpr const char* kDamagedLegend = "* — повреждённое измерение: отметка времени неверна, активности нет";
// The table's ± is the viewer's, not the protocol's U; two lines, as the table's font
// leaves room for about 70 letters.
inline constexpr std::array<const char*, 2> kTableErrorLegend{
    "± в таблице — 15 % активности (погрешность показа программы),",
    "без счётной составляющей; U протокола — в разделе «Результаты»"};
// Today's date as the protocol writes it, in local time.
std::string todayText();

}  // namespace rad::viewer::reports
