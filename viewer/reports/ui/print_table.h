#pragma once
// Printing a range of the measurement table on a QPrinter.
#include <QFont>

#include "measurement/decode.h"
#include "viewer/reports/core/range.h"
#include "viewer/reports/core/report.h"

#include "viewer/data/text/decode_text.h"
#include "viewer/reports/core/table_print_layout.h"

class QPainter;
class QPrinter;

namespace rad::viewer::reports {

enum class TablePrintStatus {
  Ok,
  PageTooSmall,  // the printable height holds no table line; nothing was started
  StartFailed,   // the print job could not be started
  PageFailed,    // a page could not be started or the job not finished; the job was aborted
};

// "Courier New Cyr" at `pixelHeight`, mapped to a fixed-width face with Cyrillic.
QFont tablePrintFont(int pixelHeight);

// The texts of one page of the printout in the table font of `fontHeight` pixels.
void drawTablePage(QPainter& painter, const PrintPage& page, int fontHeight);

// Prints the instrument header and the rows range.first..range.last page by page, in
// the printer's current orientation (left unchanged).
TablePrintStatus printTable(QPrinter& printer, const ReportHeader& header, const viewer::data::MeasurementTable& table,
                            const MeasRange& range);

}  // namespace rad::viewer::reports
