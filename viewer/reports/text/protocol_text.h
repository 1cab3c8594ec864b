#pragma once
// What the measurement protocol says: the lab's fields, their names on the command
// line, and everything written on its first page. Plain C++.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "measurement/series_index.h"
#include "viewer/reports/core/period_stats.h"
#include "viewer/reports/core/range_stats.h"
#include "viewer/reports/core/verification.h"
#include "viewer/reports/text/protocol_fields.h"

namespace rad::viewer::reports {

inline constexpr const char* kProtocolTitle = "Протокол измерений объёмной активности радона";

// What the viewer remembers for the next protocol: the lab's fields, choices and
// verification records, and the figures of the verdict; the protocol's own fields are
// kept for the run only.
struct ProtocolSettings {
  ProtocolFields fields;
  LabOptions lab;
  VerificationTable verification;
  StatsSettings stats;
  bool operator==(const ProtocolSettings&) const = default;
};

// A file the measurements of a period came from, as the archive keeps it.
struct SourceFile {
  int64_t id = 0;  // the archive's
  std::string name;
  std::string sha256;
  int64_t size = 0;
  int64_t addedAt = 0;  // Unix seconds
  bool download = false;
  std::string port;
  std::optional<int64_t> downloadedAt;  // Unix seconds
  std::optional<int64_t> clockOffsetS;  // the instrument's clock minus the computer's
  bool operator==(const SourceFile&) const = default;
};

// A protocol over a period of the archive vouches for its files, not for one file.
struct PeriodFacts {
  PeriodStats stats;    // stats.stats is the facts' stats
  std::string archive;  // fit to show
  std::vector<SourceFile> sources;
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
  LabOptions lab;
  std::string number;  // the protocol's number, unique for the lab
  std::optional<VerificationRecord> verification;
  std::optional<PeriodFacts> period;  // a period of the archive instead of a file
};

// The facts of a decoded series' range read from `path`, issued today by `program`.
ProtocolFacts makeProtocolFacts(const measurement::SeriesIndex& index, const measurement::DecodedSeries& s,
                                const std::string& path, const ProtocolFields& fields, const RangeStats& stats,
                                const std::string& program);

// The facts of a period of the archive: `history` its series, `stats` its statistics.
ProtocolFacts makePeriodProtocolFacts(uint16_t instrument, const measurement::DecodedSeries& history,
                                      const PeriodStats& stats, std::string archive, std::vector<SourceFile> sources,
                                      const ProtocolFields& fields, const std::string& program);

// The lab's part of the facts: its choices, the protocol's number, and the verification
// of the facts' instrument as `book` keeps it.
void addLabFacts(ProtocolFacts& f, const LabOptions& lab, const VerificationBook& book, std::string number);

// The lines of the first page under the title, by section; a section's first line is its heading.
struct ProtocolLine {
  std::string text;
  bool heading = false;
};
std::vector<ProtocolLine> protocolSummaryLines(const ProtocolFacts& f);

// The lab's name, address and accreditation at the head of page 1.
std::vector<std::string> labHeaderLines(const ProtocolFacts& f);
// «УТВЕРЖДАЮ», the approver's position, signature and date; none where the lab does
// not use it.
std::vector<std::string> approvalLines(const ProtocolFacts& f);
// «№ РЛ-17 от 01.02.2027» under the title.
std::string protocolNumberLine(const ProtocolFacts& f);
// «Протокол № РЛ-17», at the foot of every page.
std::string protocolFooterText(const ProtocolFacts& f);
// The certificate and its validity, and a warning when the measurements end after it.
std::vector<std::string> verificationLines(const ProtocolFacts& f);
inline constexpr const char* kResultsScopeText = "Результаты относятся только к объекту измерений.";
// One line per signatory: role, position, a place to sign, name.
std::vector<std::string> signatureLines(const ProtocolFacts& f);
// After the last page's content: nothing of the protocol follows it.
std::string endMarkText(const ProtocolFacts& f);
// The legend of the graph page: the period with its years, the mean drawn across the
// graph, and each level in the graph's unit (an ЭРОА level is ОА = level / F).
std::string graphPeriodText(const RangeStats& st);
std::string graphMeanText(const RangeStats& st);
std::string graphLevelsText(const RangeStats& st);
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
// The table's ± is the viewer's, not the protocol's U.
inline constexpr const char* kTableErrorLegend =
    "± в таблице — 15 % активности (погрешность показа программы), без счётной составляющей; U протокола — в "
    "разделе «Результаты»";
// Today's date as the protocol writes it, in local time.
std::string todayText();

}  // namespace rad::viewer::reports
