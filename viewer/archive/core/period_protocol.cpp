/*
 * Gathers a period's measurements, bounds and source files from the archive, then makes protocol
 * facts of them in a second step that needs no archive. One span, worked out once, drives the
 * series, its title, the bounds and the choice of files, so that all of them speak of the same
 * period.
 */
#include "viewer/archive/core/period_protocol.h"

#include "measurement/history.h"
#include "measurement/time_code.h"

namespace rad::viewer::archive {

PeriodProtocolInput loadPeriodProtocolInput(rad::archive::Archive& archive, uint16_t instrument,
                                            const PeriodChoice& choice) {
  PeriodProtocolInput in;
  const std::optional<rad::archive::InstrumentSummary> summary = archive.instrumentSpan(instrument);
  // An unknown instrument and an empty period come back alike: no history, no bounds, no sources.
  if (!summary) return in;
  const CodeSpan span = periodSpan(choice, summary->lastCode);
  measurement::DecodedSeries series = loadHistorySeries(archive, instrument, span);
  if (series.measCount == 0) return in;
  // The title reads the series' first and last records, so it is made before the series is moved
  // away.
  series.seriesTitle = historyTitle(instrument, choice, span, series);
  in.history = std::move(series);
  if (span.from) in.from = measurement::codeSeconds(*span.from);
  if (span.to) in.to = measurement::codeSeconds(*span.to);
  // The files the period's measurements came from, with what the archive knows of each.
  const std::map<int64_t, std::string> used = archive.sourceNames(instrument, span.from, span.to);
  for (const rad::archive::FileInfo& f : archive.files(instrument)) {
    // Matched by id, so files sharing a name stay apart; the instrument's files outside the period
    // are left out.
    if (!used.count(f.id)) continue;
    const rad::archive::Provenance& p = f.provenance;
    in.sources.push_back({f.id, f.name, f.sha256, f.size, f.addedAt,
                          p.origin == rad::archive::Provenance::Origin::Download, p.port, p.computerTime,
                          p.clockOffsetS});
  }
  return in;
}

reports::ProtocolFacts periodProtocolFacts(const PeriodProtocolInput& input, uint16_t instrument,
                                           const std::string& where, const reports::ProtocolSettings& settings,
                                           const reports::ProtocolFields& fields, const std::string& program) {
  const reports::PeriodStats stats = reports::periodStatistics(input.history, input.from, input.to, settings.stats);
  return reports::makePeriodProtocolFacts(instrument, input.history, stats, where, input.sources, fields, program);
}

}  // namespace rad::viewer::archive
