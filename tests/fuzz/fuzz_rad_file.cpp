// The measurement file path of the viewer and radreport: index, series rows,
// decoding, measurement table, text report and CSV, over any bytes as a file; the
// same bytes as a file name shown in messages and reports.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "files/printable_name.h"
#include "measurement/decode.h"
#include "measurement/series_index.h"
#include "tests/fuzz/check.h"
#include "viewer/data/text/decode_text.h"
#include "viewer/data/text/series_list.h"
#include "viewer/reports/core/codepage.h"
#include "viewer/reports/core/csv_export.h"
#include "viewer/reports/core/range.h"
#include "viewer/reports/core/report.h"

using namespace rad;

namespace {

const std::string kFileName = "/data/fuzz.rad";
// Limits only the report checks; rows, decoding and tables are checked for every series.
constexpr std::size_t kReportedSeries = 4;

// Compares only the used part of the blocks and of the record pool. The counts come first: once
// they are equal, the loops can index both sides with the limits of one.
bool sameIndex(const measurement::SeriesIndex& a, const measurement::SeriesIndex& b) {
  if (a.instrumentNumber != b.instrumentNumber || a.sensitivity != b.sensitivity || a.seriesCount != b.seriesCount ||
      a.recordsUsed != b.recordsUsed || a.bytesRead != b.bytesRead)
    return false;
  for (std::size_t k = 0; k < a.seriesCount; ++k) {
    const auto &x = a.blocks[k], &y = b.blocks[k];
    if (x.number != y.number || x.year != y.year || x.recCount != y.recCount || x.firstRec != y.firstRec) return false;
  }
  return std::equal(a.records.begin(), a.records.begin() + static_cast<std::ptrdiff_t>(a.recordsUsed),
                    b.records.begin());
}

// Works out the file header from the raw bytes again and then follows the blocks through the
// record pool, so the parser is not measured against its own results.
void checkIndex(const uint8_t* data, std::size_t size, const measurement::SeriesIndex& index) {
  const std::size_t n = std::min(size, measurement::SeriesIndex::kReadLimit);
  FUZZ_CHECK(index.bytesRead == n);
  // Bytes the file lacks count as 0, so an empty file gives number 0 and sensitivity 0. The low
  // byte comes first: 0x34 0x12 is 52 + 256 * 18 = 4660.
  const unsigned b0 = n > 0 ? data[0] : 0, b1 = n > 1 ? data[1] : 0;
  const unsigned b2 = n > 2 ? data[2] : 0, b3 = n > 3 ? data[3] : 0;
  FUZZ_CHECK(index.instrumentNumber == b0 + 256 * b1);
  FUZZ_CHECK(index.sensitivity == b2 + 256 * b3);
  FUZZ_CHECK(index.seriesCount <= measurement::SeriesIndex::kMaxSeries);
  FUZZ_CHECK(index.recordsUsed <= measurement::SeriesIndex::kRecordPool);
  // Blocks sit one after the other in the pool and share no record.
  std::size_t used = 0;
  for (std::size_t k = 1; k <= index.seriesCount; ++k) {
    const auto& block = index.blocks[k - 1];
    // Blocks of 3 and 2 records must start at 0 and 3 and leave the total at 5; a gap or an
    // overlap shows up here or in the sum after the loop.
    FUZZ_CHECK(block.firstRec == used);
    FUZZ_CHECK(block.recCount <= measurement::SeriesIndex::kMaxRecordsPerSeries);
    FUZZ_CHECK(block.year <= 255);
    used += block.recCount;
    // Series count from 1, records within a series from 0. Month 0 is allowed, as it stands for a
    // damaged month.
    for (std::size_t j = 0; j < block.recCount; ++j) FUZZ_CHECK(index.seriesRec(k, j).month <= 12);
  }
  FUZZ_CHECK(used == index.recordsUsed);
  // Every block takes its 3 header bytes, every record 5 (the last one may be cut to 3).
  FUZZ_CHECK(3 * index.seriesCount + 5 * index.recordsUsed <= n);
}

void checkRow(const measurement::SeriesIndex& index, std::size_t k, const viewer::data::SeriesRow& row) {
  FUZZ_CHECK(row[0] == measurement::decimal(static_cast<int64_t>(k)));
  FUZZ_CHECK(row[1] == measurement::decimal(index.seriesNumber(k)));
  for (const std::string& cell : row) FUZZ_CHECK(rad::fuzz::isUtf8(cell));
  // With no record at all both cells must hold the undefined word. Otherwise they only have to be
  // filled, since a series that fails to decode shows an error text there.
  if (index.seriesRecCount(k) == 0) {
    FUZZ_CHECK(row[2] == viewer::data::kUndefinedText && row[3] == viewer::data::kUndefinedText);
  } else {
    FUZZ_CHECK(!row[2].empty() && !row[3].empty());
  }
  // The mean is a number or the undefined word, never a negative figure.
  if (!row[4].empty() && row[4] != viewer::data::kUndefinedText) {
    // Digits only, which rules out a decimal point as well as a minus sign.
    FUZZ_CHECK(row[4].find_first_not_of("0123456789") == std::string::npos);
  }
}

// Record 0 is the starting point and measurement i spans records i - 1 to i. Arrays are therefore
// read from 0 for times and years but from 1 for activities. Call it only after a decode that
// returned Ok.
void checkDecoded(const measurement::SeriesIndex& index, std::size_t k, const measurement::DecodedSeries& s,
                  const viewer::data::DecodeOutcome& outcome) {
  const uint16_t recCount = index.seriesRecCount(k);
  FUZZ_CHECK(recCount >= 2);
  // Four records give three measurements.
  FUZZ_CHECK(static_cast<int>(s.measCount) == recCount - 1);
  FUZZ_CHECK(s.measCount <= measurement::kMaxMeasurements);
  FUZZ_CHECK(s.seriesTitle == outcome.title);
  FUZZ_CHECK(s.seriesNumber == index.seriesNumber(k));
  FUZZ_CHECK(s.sensitivity == index.sensitivity);
  FUZZ_CHECK(outcome.messages.size() <= s.measCount);
  FUZZ_CHECK(s.elapsedSec[0] == 0);
  FUZZ_CHECK(s.recordYear[0] == 2000 + index.seriesYear(k));
  // Element 1 exists because at least two records were required above.
  int64_t max = s.activity[1];
  for (std::size_t i = 1; i <= s.measCount; ++i) {
    FUZZ_CHECK(s.records[i] == index.seriesRec(k, i));
    FUZZ_CHECK(s.elapsedSec[i] >= s.elapsedSec[i - 1]);
    // The year may stay or move on by one between neighbouring records; it never goes back or
    // skips.
    FUZZ_CHECK(s.recordYear[i] >= s.recordYear[i - 1] && s.recordYear[i] <= s.recordYear[i - 1] + 1);
    if (s.records[i].month == 0)
      FUZZ_CHECK(s.recordYear[i] == s.recordYear[i - 1]);  // a damaged month never moves the year
    FUZZ_CHECK(s.activity[i] >= 0);
    // A known activity needs both a sensitivity and time that has passed. The reverse is not
    // demanded: an unknown activity only has to be stored as 0.
    if (s.activityKnown[i]) {
      FUZZ_CHECK(s.sensitivity > 0);
      FUZZ_CHECK(s.elapsedSec[i] > s.elapsedSec[i - 1]);
    } else {
      FUZZ_CHECK(s.activity[i] == 0);
    }
    max = std::max(max, s.activity[i]);
  }
  FUZZ_CHECK(s.year == s.recordYear[s.measCount]);
  FUZZ_CHECK(s.maxActivity == max);
  // The element after the last measurement must be cleared. The harness decodes one series after
  // another into the same object, so values left from a longer one would be caught here.
  FUZZ_CHECK(s.activity[s.measCount + 1u] == 0 && !s.activityKnown[s.measCount + 1u]);
  FUZZ_CHECK(s.seriesMeanKnown == (s.sensitivity > 0 && s.elapsedSec[s.measCount] > 0));
  FUZZ_CHECK(s.seriesMeanActivity >= 0);
  for (const std::string& m : outcome.messages) FUZZ_CHECK(rad::fuzz::isUtf8(m));
}

// Row 0 holds the headings, so row r is measurement r. Cells are addressed by column first, then
// row.
void checkTable(const measurement::DecodedSeries& s, const viewer::data::MeasurementTable& table) {
  FUZZ_CHECK(table.rowCount() == static_cast<int>(s.measCount) + 1);
  FUZZ_CHECK(table.row(0) == viewer::data::MeasurementTable::headerRow());
  for (int r = 1; r < table.rowCount(); ++r) {
    const auto u = static_cast<std::size_t>(r);
    FUZZ_CHECK(table.cell(0, r) == measurement::decimal(r));
    FUZZ_CHECK(table.cell(3, r) == viewer::data::activityText(s, u));
    // Elapsed times run from the start of the series, so the exposure is a difference: 3600 and
    // 7200 seconds give 3600 for the second measurement.
    FUZZ_CHECK(table.cell(4, r) == measurement::decimal(s.elapsedSec[u] - s.elapsedSec[u - 1]));
    for (int c = 0; c < viewer::data::MeasurementTable::kColumns; ++c) FUZZ_CHECK(rad::fuzz::isUtf8(table.cell(c, r)));
  }
}

// The measurements of `range` that exist in a table of `count`.
int rowsIn(const viewer::reports::MeasRange& range, int count) {
  // For a table of 5, the range -1 to 3 is cut to 1 to 3 and gives 3 rows; 6 to 7 gives none, and
  // neither does a range whose last lies before its first.
  const int first = std::max(range.first, 1), last = std::min(range.last, count);
  return last >= first ? last - first + 1 : 0;
}

// The table must have been filled from this same series. The range may stick out at either end or
// be empty, and the report and CSV must then list just the rows that exist; wholeFile adds the
// comparison with the report as bytes.
void checkReport(const measurement::SeriesIndex& index, const measurement::DecodedSeries& s,
                 const viewer::data::MeasurementTable& table, const viewer::reports::MeasRange& range, bool wholeFile) {
  const viewer::reports::ReportHeader header = viewer::reports::makeReportHeader(index, s);
  const std::vector<std::string> lines = viewer::reports::buildReportLines(header, table, range);
  const int rows = rowsIn(range, s.measCount);
  // Six lines come before the measurements, so the range 2 to 4 of a longer table gives nine.
  FUZZ_CHECK(lines.size() == 6u + static_cast<std::size_t>(rows));
  // The label goes through both conversions before the comparison; the number is plain ASCII
  // digits and is appended as it is.
  FUZZ_CHECK(lines[1] == viewer::reports::toDosCyrillic(viewer::reports::utf8ToCp1251("Номер прибора ")) +
                             measurement::decimal(index.instrumentNumber));
  std::string joined;
  for (const std::string& line : lines) {
    // A line break inside a line would split it in two once the lines are joined.
    FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos);
    if (wholeFile) joined.append(line).append("\r\n");
  }
  // Every line ends in CR LF, the last one too.
  if (wholeFile) FUZZ_CHECK(viewer::reports::buildReportBytes(header, table, range) == joined);
  // A measurement line: number in 7 columns, start and end in 19, activity in 18,
  // then the exposure and nothing after it.
  for (int i = 0; i < rows; ++i) {
    const int r = std::max(range.first, 1) + i;
    const std::string& line = lines[6 + static_cast<std::size_t>(i)];
    const std::string& exposure = table.cell(4, r);
    FUZZ_CHECK(line.compare(0, 7, viewer::reports::padRight(measurement::decimal(r), 7)) == 0);
    // The column widths add up to 63, and the exposure comes on top. This is a lower bound only,
    // so a wider cell may lengthen the line; it also keeps the subtraction in the next check from
    // going below zero.
    FUZZ_CHECK(line.size() >= 7 + 19 + 19 + 18 + exposure.size());
    FUZZ_CHECK(line.compare(line.size() - exposure.size(), exposure.size(), exposure) == 0);
  }

  const std::string csv = viewer::reports::buildCsv(s, range);
  std::size_t pos = 0;
  int line = 0;
  // Takes the CSV apart again row by row. The loop runs until nothing is left, so the last row
  // needs its CR LF as well.
  while (pos < csv.size()) {
    const std::size_t end = csv.find("\r\n", pos);
    FUZZ_CHECK(end != std::string::npos);
    const std::string_view row(csv.data() + pos, end - pos);
    // Without quotes in a row, every comma is a separator and the plain split below is enough.
    FUZZ_CHECK(row.find_first_of("\r\n\"") == std::string_view::npos);
    std::vector<std::string_view> fields;
    // An empty field is kept: "a,,b" gives three fields, the middle one empty. The last field has
    // no comma after it and takes the rest of the row.
    for (std::size_t from = 0;;) {
      const std::size_t comma = row.find(',', from);
      fields.push_back(row.substr(from, comma == std::string_view::npos ? comma : comma - from));
      if (comma == std::string_view::npos) break;
      from = comma + 1;
    }
    FUZZ_CHECK(fields.size() == 6);
    if (line == 0) {
      FUZZ_CHECK(row == viewer::reports::kCsvHeader);
    } else {
      const int r = std::max(range.first, 1) + line - 1;
      const auto u = static_cast<std::size_t>(r);
      FUZZ_CHECK(fields[0] == measurement::decimal(r));
      FUZZ_CHECK(fields[3] == measurement::decimal(s.elapsedSec[u] - s.elapsedSec[u - 1]));
      // An unknown activity leaves both fields empty, so it cannot be mistaken for the 0 stored in
      // the series.
      FUZZ_CHECK(fields[4].empty() == !s.activityKnown[u] && fields[5].empty() == !s.activityKnown[u]);
    }
    pos = end + 2;
    ++line;
  }
  // A range without any existing measurement leaves the heading alone.
  FUZZ_CHECK(line == 1 + rows);

  const viewer::reports::RangeMean mean = viewer::reports::averageOverRange(s, range);
  bool meanExists = false;
  // Unlike the report, the mean is not cut to the rows that exist: a range that sticks out has
  // none. The test also guards the indexes, since a first of -1 would read far outside the array.
  // For the range 1 to 3 the times at 3 and 0 are compared.
  if (viewer::reports::rangeInside(range, s.measCount))
    meanExists = s.sensitivity > 0 && s.elapsedSec[static_cast<std::size_t>(range.last)] >
                                          s.elapsedSec[static_cast<std::size_t>(range.first - 1)];
  FUZZ_CHECK(mean.known == meanExists);
  FUZZ_CHECK(!mean.known || mean.value >= 0);
}

// The same bytes as a file name shown to people: no C0 or DEL is left, nothing that a
// second pass would still change (a C1 control in UTF-8 or as a raw byte), and a name
// without any such byte is shown as it is.
void checkShownName(const uint8_t* data, std::size_t size) {
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  const std::string shown = files::printableName(name);
  FUZZ_CHECK(shown.size() <= size);
  FUZZ_CHECK(files::printableName(shown) == shown);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const auto b = static_cast<unsigned char>(shown[i]);
    FUZZ_CHECK(b >= 0x20 && b != 0x7F);
    // Only the pair of 0xC2 and 0x80 to 0x9F encodes a C1 control. The same second byte after
    // another lead byte is an ordinary letter, as in 0xD0 0x90, and may stay.
    if (b == 0xC2 && i + 1 < shown.size()) {
      const auto next = static_cast<unsigned char>(shown[i + 1]);
      FUZZ_CHECK(next < 0x80 || next >= 0xA0);  // no U+0080..U+009F
    }
  }
  // Looks at single bytes, so a name with 0xD0 0x90 does not count as plain although it holds no
  // control character. Such a name merely skips the equality check.
  const bool plain = std::none_of(name.begin(), name.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || (b >= 0x7F && b <= 0x9F);
  });
  if (plain) FUZZ_CHECK(shown == name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  // Heap-held: the index and a decoded series are tens of kilobytes.
  static auto index = std::make_unique<measurement::SeriesIndex>();
  static auto again = std::make_unique<measurement::SeriesIndex>();
  static auto series = std::make_unique<measurement::DecodedSeries>();
  *index = measurement::SeriesIndex{};
  *series = measurement::DecodedSeries{};
  checkShownName(data, size);
  measurement::parseSeriesIndex(data, size, *index);
  checkIndex(data, size, *index);
  // Nothing past the read limit counts, and parsing twice gives the same index.
  *again = measurement::SeriesIndex{};
  measurement::parseSeriesIndex(data, std::min(size, measurement::SeriesIndex::kReadLimit), *again);
  FUZZ_CHECK(sameIndex(*index, *again));

  // A sub-range that the input picks without being cut from the file.
  uint32_t h = 2166136261u;
  for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;

  // One table serves all series, so each fill must fully replace the rows of the series before.
  viewer::data::MeasurementTable table;
  std::size_t reported = 0;
  for (std::size_t k = 1; k <= index->seriesCount; ++k) {
    checkRow(*index, k, viewer::data::makeSeriesRow(*index, k));

    // Noted before each decode because the series is deliberately not reset inside the loop: a
    // failed decode can then be seen to leave the earlier one in place.
    const uint32_t before = series->measCount;
    const std::string beforeTitle = series->seriesTitle;
    const viewer::data::DecodeOutcome outcome = viewer::data::decodeSeries(*index, k, kFileName, *series);
    // The title must be set whether or not the decode succeeds.
    FUZZ_CHECK(outcome.title == viewer::data::makeSeriesTitle(kFileName, index->seriesNumber(k)));
    const uint16_t recCount = index->seriesRecCount(k);
    if (outcome.status != measurement::DecodeStatus::Ok) {
      // A failed decode keeps the series shown before.
      FUZZ_CHECK(series->measCount == before && series->seriesTitle == beforeTitle);
      // Holds both ways: with 0 or 1 records this must be the status, and with 2 or more it must
      // not.
      FUZZ_CHECK((outcome.status == measurement::DecodeStatus::NoMeasurements) == (recCount <= 1));
      FUZZ_CHECK(outcome.status != measurement::DecodeStatus::NoSuchSeries);
      if (outcome.status != measurement::DecodeStatus::NoMeasurements)
        FUZZ_CHECK(viewer::data::makeSeriesRow(*index, k)[2] == viewer::data::kFileErrorText);
      continue;
    }
    checkDecoded(*index, k, *series, outcome);
    table.fill(*series);
    checkTable(*series, table);

    const int count = series->measCount;
    // Reports cost the most; a few series per input find what more would.
    if (++reported > kReportedSeries) continue;
    checkReport(*index, *series, table, {1, count}, true);
    // With 5 measurements, first falls in -1 to 6 and last in first - 1 to first + 5. That covers
    // ranges that are reversed, stick out at either end or lie wholly outside.
    const int first = static_cast<int>((h ^ k) % static_cast<uint32_t>(count + 3)) - 1;
    const int last = first + static_cast<int>((h >> 12) % static_cast<uint32_t>(count + 2)) - 1;
    checkReport(*index, *series, table, {first, last}, false);
  }
  // The nearest numbers outside the valid ones, 0 and one past the last. Widening the count before
  // adding 1 keeps the sum from wrapping.
  for (const std::size_t k : {std::size_t{0}, std::size_t{index->seriesCount} + 1u}) {
    measurement::DecodedSeries& s = *series;
    FUZZ_CHECK(viewer::data::decodeSeries(*index, k, kFileName, s).status == measurement::DecodeStatus::NoSuchSeries);
  }
  return 0;
}
