/*
 * Composes the texts of the table printout and gives each a page and a position. layoutTablePrint
 * puts the instrument lines on the first page, then repeats the two heading lines and as many rows
 * as fit on page after page. The caller must look at `complete` before printing, since a page too
 * low for the table yields the instrument lines alone.
 */
#include "viewer/reports/core/table_print_layout.h"

#include "measurement/time_record.h"
#include "viewer/data/text/decode_text.h"
#include "viewer/data/text/series_list.h"
#include "viewer/reports/core/codepage.h"

namespace rad::viewer::reports {

// At 600 dpi the height is 100; the product is taken in 64 bits so that it cannot overflow int.
int printFontHeight(int dpi) { return static_cast<int>(measurement::roundDivHalfEven(int64_t{12} * dpi, 72)); }
// A height of 25 gives 37.5, rounded to 38; 27 gives 40.5, rounded to 40.
int printLinePitch(int fontHeight) {
  return static_cast<int>(measurement::roundDivHalfEven(int64_t{3} * fontHeight, 2));
}

std::vector<std::string> printInstrumentLines(const ReportHeader& h) {
  using namespace viewer::data;
  return {h.title, kInstrumentNumberLabel + measurement::decimal(h.instrumentNumber),
          kPrintSensitivityLabel + sensitivityNumber(h.sensitivity) + kPrintSensitivityUnit,
          kMeanActivityLabel + h.meanText + kActivityUnit};
}

std::string printHeaderLine1(const viewer::data::MeasurementTable& t) {
  return padRightUtf8(t.cell(0, 0), 13) + padRightUtf8(t.cell(1, 0), 19) + padRightUtf8(t.cell(2, 0), 16) +
         t.cell(3, 0) + ",  " + t.cell(4, 0) + ", c";
}

// 49 is 11 + 19 + 19, the column where printRowLine starts its fourth cell.
std::string printHeaderLine2() { return std::string(49, ' ') + viewer::data::kActivityUnitCaption; }

std::string printRowLine(const viewer::data::MeasurementTable& t, int r) {
  return padRightUtf8(t.cell(0, r), 11) + padRightUtf8(t.cell(1, r), 19) + padRightUtf8(t.cell(2, r), 19) +
         padRightUtf8(t.cell(3, r), 17) + t.cell(4, r);
}

// With lh 20 and a height of 290, TopAbove keeps a row at y 280, which ends at 300; WholeLine
// makes p 271, so the last row is at 260 and ends at 280.
TablePrintLayout layoutTablePrint(const ReportHeader& h, const viewer::data::MeasurementTable& table,
                                  const MeasRange& range, int pageHeight, int lineHeight, RowFit fit) {
  TablePrintLayout out;
  const int lh = lineHeight;
  // A whole line fits when its top is at most P − lh: the printout's test on a P that much shorter.
  const int p = fit == RowFit::TopAbove ? pageHeight : pageHeight - lh + 1;
  out.pages.emplace_back();
  int y = 2 * lh;
  for (const std::string& line : printInstrumentLines(h)) {
    out.pages.back().push_back({60, y, line});
    y += lh;
  }
  if (range.last < range.first) return out;
  // WholeLine: the first row of page 1 stands at 10 lh, of a later page at 4 lh.
  if (lh <= 0 || 7 * lh >= p || lh >= p || (fit == RowFit::WholeLine && 10 * lh >= p)) {
    out.complete = false;
    return out;
  }
  y = 7 * lh;
  // r is the last row already placed; the inner loop advances it before use.
  int r = range.first - 1;
  const std::string header1 = printHeaderLine1(table);
  const std::string header2 = printHeaderLine2();
  while (r < range.last && y < p) {
    PrintPage& page = out.pages.back();
    page.push_back({10, y, header1});
    y += lh;
    page.push_back({10, y, header2});
    y += 2 * lh;
    // The first row of a page is placed without testing y, so its room has to be checked before
    // the loop.
    do {
      ++r;
      page.push_back({10, y, printRowLine(table, r)});
      y += lh;
    } while (r != range.last && y < p);
    // A page is added only while rows remain, so a range that exactly fills a page leaves no blank
    // one after it.
    if (r < range.last) {
      out.pages.emplace_back();
      y = lh;
    }
  }
  return out;
}

}  // namespace rad::viewer::reports
