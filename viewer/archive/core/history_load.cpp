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

void eachHistoryMeasurement(rad::archive::Archive& archive, uint16_t instrument, const CodeSpan& span,
                            const std::function<void(const measurement::HistoryMeasurement&)>& each) {
  // The period's few files by name first, then its measurements one at a time.
  const std::map<int64_t, std::string> names = archive.sourceNames(instrument, span.from, span.to);
  measurement::HistoryMeasurement m;
  int64_t named = -1;  // the file whose name m.source holds
  archive.eachMeasurement(instrument, span.from, span.to, [&](const rad::archive::StoredMeasurement& s) {
    std::string source = std::move(m.source);
    m = measurement::historyMeasurement(s.row);
    m.source = std::move(source);
    if (s.fileId != named) {
      const auto it = names.find(s.fileId);
      m.source = it != names.end() ? it->second : std::string();
      named = s.fileId;
    }
    m.conflict = s.conflict;
    each(m);
  });
}

std::vector<measurement::HistoryMeasurement> loadHistory(rad::archive::Archive& archive, uint16_t instrument,
                                                         const CodeSpan& span) {
  std::vector<measurement::HistoryMeasurement> out;
  eachHistoryMeasurement(archive, instrument, span,
                         [&](const measurement::HistoryMeasurement& m) { out.push_back(m); });
  return out;
}

measurement::DecodedSeries loadHistorySeries(rad::archive::Archive& archive, uint16_t instrument,
                                             const CodeSpan& span) {
  // Counted first from the index, so that the series is made room for once.
  measurement::HistoryBuilder b(static_cast<std::size_t>(archive.measurementCount(instrument, span.from, span.to)));
  eachHistoryMeasurement(archive, instrument, span, [&](const measurement::HistoryMeasurement& m) { b.add(m); });
  return b.finish({});
}

namespace {

std::string titleOf(uint16_t instrument, const PeriodChoice& choice, std::optional<int64_t> first,
                    std::optional<int64_t> last) {
  static_assert(kPeriodWords.size() == static_cast<std::size_t>(Period::Between) + 1);
  return historyTitleText(instrument, kPeriodWords[static_cast<std::size_t>(choice.period)], first, last);
}

}  // namespace

std::string historyTitle(uint16_t instrument, const PeriodChoice& choice, const CodeSpan& span,
                         const measurement::DecodedSeries& s) {
  if (s.measCount == 0) return titleOf(instrument, choice, span.from, span.to);
  // The first measurement's start and the last one's end, as the series keeps them.
  return titleOf(instrument, choice, recordCode(s.recordYear[0], s.records[0]),
                 recordCode(s.recordYear[s.measCount], s.records[s.measCount]));
}

}  // namespace rad::viewer::archive
