#include "viewer/archive/core/history_load.h"

#include "measurement/file_measurements.h"
#include "measurement/time_code.h"
#include "viewer/archive/text/history_text.h"

namespace rad::viewer::archive {

using namespace rad::measurement;

namespace {

constexpr int64_t kYearInCode = 10'000'000'000;  // one in the YYYY digits of a code

}  // namespace

CodeSpan periodSpan(const PeriodChoice& choice, int64_t lastCode) {
  CodeSpan span;
  auto daysBack = [&](int64_t days) -> std::optional<int64_t> {
    // A damaged last stamp has no seconds: the whole record is shown rather than none.
    const std::optional<int64_t> end = codeSeconds(lastCode);
    if (!end) return std::nullopt;
    return secondsCode(*end - days * 86400);
  };
  switch (choice.period) {
    case Period::LastWeek: span.from = daysBack(7); break;
    case Period::LastMonth: span.from = daysBack(30); break;
    // Codes order as time does, also for 29 February of a year without one.
    case Period::LastYear: span.from = lastCode - kYearInCode; break;
    case Period::All: break;
    case Period::Between:
      span.from = choice.fromCode;
      span.to = choice.toCode;
      break;
  }
  return span;
}

std::vector<measurement::HistoryMeasurement> loadHistory(rad::archive::Archive& archive, uint16_t instrument,
                                                         const CodeSpan& span) {
  const std::vector<rad::archive::StoredMeasurement> rows = archive.measurements(instrument, span.from, span.to);
  const std::map<int64_t, std::string> names = archive.sourceNames(instrument, span.from, span.to);
  std::vector<measurement::HistoryMeasurement> out(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const rad::archive::StoredMeasurement& s = rows[i];
    measurement::HistoryMeasurement& m = out[i];
    splitCode(s.row.startCode, m.startYear, m.start);
    splitCode(s.row.endCode, m.endYear, m.end);
    m.activity = s.row.activity == kUnknownActivity ? -1 : s.row.activity;
    m.sensitivity = s.row.sensitivity;
    m.series = s.row.series;
    m.seriesIndex = s.row.seriesIndex;
    if (const auto it = names.find(s.fileId); it != names.end()) m.source = it->second;
    m.conflict = s.conflict;
  }
  return out;
}

std::string historyTitle(uint16_t instrument, const PeriodChoice& choice, const CodeSpan& span,
                         const std::vector<measurement::HistoryMeasurement>& ms) {
  static_assert(kPeriodWords.size() == static_cast<std::size_t>(Period::Between) + 1);
  std::optional<int64_t> first = span.from, last = span.to;
  if (!ms.empty()) {
    first = recordCode(ms.front().startYear, ms.front().start);
    last = recordCode(ms.back().endYear, ms.back().end);
  }
  return historyTitleText(instrument, kPeriodWords[static_cast<std::size_t>(choice.period)], first, last);
}

}  // namespace rad::viewer::archive
