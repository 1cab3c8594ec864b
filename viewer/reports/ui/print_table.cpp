#include "viewer/reports/ui/print_table.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>

#include "viewer/data/text/decode_text.h"
#include "viewer/reports/core/table_print_layout.h"

namespace rad::viewer::reports {

QFont tablePrintFont(int pixelHeight) {
  // The face is named after the one the printout was laid out for; the columns are
  // aligned with blanks, so whatever stands in must be fixed-width.
  static const bool mapped = [] {
    QFont::insertSubstitution(QStringLiteral("Courier New Cyr"), QStringLiteral("Liberation Mono"));
    return true;
  }();
  (void)mapped;
  QFont font(QStringLiteral("Courier New Cyr"));
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  font.setPixelSize(pixelHeight);
  return font;
}

void drawTablePage(QPainter& painter, const PrintPage& page, int fontHeight) {
  painter.setFont(tablePrintFont(fontHeight));
  painter.setPen(Qt::black);
  const int ascent = painter.fontMetrics().ascent();
  for (const PrintText& t : page)  // y is the top of the line, drawText wants the baseline
    painter.drawText(t.x, t.y + ascent, QString::fromStdString(t.text));
}

TablePrintStatus printTable(QPrinter& printer, const ReportHeader& header, const viewer::data::MeasurementTable& table,
                            const MeasRange& range) {
  const int h = printFontHeight(printer.logicalDpiY());
  const int lh = printLinePitch(h);
  const TablePrintLayout layout = layoutTablePrint(header, table, range, printer.height(), lh);
  if (!layout.complete) return TablePrintStatus::PageTooSmall;

  // A PDF job without a file would leave the printer active and unusable (see printGraph).
  if (printer.outputFormat() == QPrinter::PdfFormat && printer.outputFileName().isEmpty())
    return TablePrintStatus::StartFailed;
  QPainter painter;
  if (!painter.begin(&printer)) return TablePrintStatus::StartFailed;
  bool first = true;
  for (const PrintPage& page : layout.pages) {
    if (!first && !printer.newPage()) {
      printer.abort();
      painter.end();
      return TablePrintStatus::PageFailed;
    }
    first = false;
    drawTablePage(painter, page, h);
  }
  if (!painter.end()) return TablePrintStatus::PageFailed;
  return TablePrintStatus::Ok;
}

}  // namespace rad::viewer::reports
