#pragma once
// Where the table printout puts each text: page, x, y in printer pixels. Plain C++: no Qt.
#include <string>
#include <vector>

#include "measurement/decode.h"
#include "viewer/data/text/decode_text.h"
#include "viewer/reports/core/range.h"
#include "viewer/reports/core/report.h"

namespace rad::viewer::reports {

// Pixel height of a 12-point font at `dpi` (12 x dpi / 72, halves to even) and the
// line pitch, 1.5 of it, halves to even.
int printFontHeight(int dpi);
int printLinePitch(int fontHeight);

// Texts of the printout (UTF-8; "±" kept), padded as in code page 1251.
std::vector<std::string> printInstrumentLines(const ReportHeader& h);  // the four lines at x 60
std::string printHeaderLine1(const viewer::data::MeasurementTable& table);
std::string printHeaderLine2();
std::string printRowLine(const viewer::data::MeasurementTable& table, int row);

struct PrintText {
  int x = 0;
  int y = 0;  // top of the line
  std::string text;
  bool operator==(const PrintText&) const = default;
};
using PrintPage = std::vector<PrintText>;

struct TablePrintLayout {
  std::vector<PrintPage> pages;
  // False when the page cannot hold a table line (P at or below 7 lh on page 1, or at
  // or below lh after it; for WholeLine, a first row that does not fit below the
  // headers): rows would be dropped, so nothing should be printed.
  bool complete = true;
};

// Which rows a page takes.
enum class RowFit {
  TopAbove,   // the printout's rule: every row whose top is above P, its bottom may pass it
  WholeLine,  // a row only when its whole line (top + lh) ends at or above P: nothing
              // below P (a page's footer) is ever reached
};

// Pagination for a printable height P and a line pitch lh (both > 0). The range must
// lie inside the table, or be empty (last < first: the instrument header only).
TablePrintLayout layoutTablePrint(const ReportHeader& h, const viewer::data::MeasurementTable& table,
                                  const MeasRange& range, int pageHeight, int lineHeight,
                                  RowFit fit = RowFit::TopAbove);

}  // namespace rad::viewer::reports
