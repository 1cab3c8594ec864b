#include "viewer/archive/core/history_load.h"

#include <cstdio>

#include "measurement/file_measurements.h"
#include "measurement/time_code.h"

namespace rad::viewer::archive {

using namespace rad::measurement;

namespace {

constexpr int64_t kYearInCode = 10'000'000'000;  // one in the YYYY digits of a code

std::string dayText(int64_t code) {
  int year = 0;
  measurement::TimeRecord r;
  splitCode(code, year, r);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", r.day, r.month, year);
  return buf;
}

const char* periodWords(Period p) {
  switch (p) {
    case Period::LastWeek: return "последние 7 дней";
    case Period::LastMonth: return "последние 30 дней";
    case Period::LastYear: return "последний год";
    case Period::All: return "всё";
    case Period::Between: return "период";
  }
  return "";
}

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
  std::string title = "Прибор " + std::to_string(instrument) + ", " + periodWords(choice.period);
  std::optional<int64_t> first = span.from, last = span.to;
  if (!ms.empty()) {
    first = recordCode(ms.front().startYear, ms.front().start);
    last = recordCode(ms.back().endYear, ms.back().end);
  }
  // Words rather than a dash: the report's code page has none.
  if (first) title += ": с " + dayText(*first);
  if (last) title += std::string(first ? " по " : ": по ") + dayText(*last);
  return title;
}

}  // namespace rad::viewer::archive
