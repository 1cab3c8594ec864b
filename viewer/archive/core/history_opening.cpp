/*
 * Turns an archive's name into what the viewer shows: the instruments that have measurements, or
 * one period as a titled series. Both loaders go through openForReading, copy its `where`, and
 * stop with its error text when there is no archive. The open archive lives only as long as the
 * call; what is returned is data and, on failure, a text to show.
 */
#include "viewer/archive/core/history_opening.h"

#include "archive/core/archive_location.h"
#include "archive/texts/archive_texts.h"
#include "measurement/file_measurements.h"
#include "measurement/time_code.h"
#include "viewer/archive/text/history_text.h"

namespace rad::viewer::archive {

namespace ra = rad::archive;

ArchiveAccess openForReading(const std::string& name) {
  ArchiveAccess out;
  const ra::ArchiveName chosen = ra::archiveName(name);
  // Set before the attempt, so that a failure still tells which archive was meant.
  out.where = ra::shownName(chosen);
  try {
    out.archive = ra::openArchive(chosen, out.id, kBusyTimeoutMs, false);
  } catch (const ra::ArchiveError& e) {
    out.error = ra::errorText(e);
  } catch (const ra::DbError& e) {
    out.error = ra::cannotOpenText(out.where, e);
  }
  return out;
}

InstrumentList listInstruments(const std::string& name) {
  InstrumentList out;
  ArchiveAccess a = openForReading(name);
  out.where = a.where;
  out.error = a.error;
  if (!a.archive) return out;
  try {
    for (const ra::InstrumentSummary& s : a.archive->instruments())
      if (s.measurements > 0) out.instruments.push_back(s);
  } catch (const ra::ArchiveError& e) {
    out.error = ra::errorText(e);
  }
  return out;
}

HistoryView loadHistoryView(const HistoryRequest& request) {
  HistoryView out;
  ArchiveAccess a = openForReading(request.archive);
  out.where = a.where;
  out.archiveId = a.id;
  if (!a.archive) {
    out.error = a.error;
    return out;
  }
  try {
    // The instrument's whole span only where it is needed: a preset counts back from
    // its end, and an empty period is told with its dates. Two days picked read the
    // two days alone.
    std::optional<ra::InstrumentSummary> summary;
    const bool between = request.period.period == Period::Between;
    if (!between) {
      summary = a.archive->instrumentSpan(request.instrument);
      if (!summary) {
        out.error = noInstrumentText(out.where, request.instrument);
        return out;
      }
    }
    // The 0 stands in only for a period between two dates, where periodSpan never looks at the
    // last code.
    const CodeSpan span = periodSpan(request.period, summary ? summary->lastCode : 0);
    out.series = loadHistorySeries(*a.archive, request.instrument, span);
    out.title = historyTitle(request.instrument, request.period, span, out.series);
    out.series.seriesTitle = out.title;
    if (out.series.measCount == 0) {
      // Two picked dates have not asked for the span yet; it is asked now to tell an unknown
      // instrument from an empty period.
      if (!summary) summary = a.archive->instrumentSpan(request.instrument);
      out.error = summary ? emptyPeriodText(out.where, request.instrument, summary->firstCode, summary->lastCode)
                          : noInstrumentText(out.where, request.instrument);
    }
  } catch (const ra::ArchiveError& e) {
    out.error = ra::errorText(e);
  }
  return out;
}

std::optional<int64_t> dayStartCode(int year, int month, int day) {
  // Packed first, then checked by conversion: 30 February 2004 becomes 20040230000000, which has
  // no seconds.
  const int64_t code = measurement::stampCode(year, month, day, 0, 0, 0);
  if (!measurement::codeSeconds(code)) return std::nullopt;
  return code;
}

std::optional<int64_t> dayAfterCode(int year, int month, int day) {
  const std::optional<int64_t> start = dayStartCode(year, month, day);
  if (!start) return std::nullopt;
  // The day is added in seconds, so that month and year ends carry: 31.12.2025 gives
  // 20260101000000, where adding to the digits would give a 32nd. The dereference relies on
  // dayStartCode having converted this same code.
  return measurement::secondsCode(*measurement::codeSeconds(*start) + 86400);
}

}  // namespace rad::viewer::archive
