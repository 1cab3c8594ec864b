/*
 * Draws the visible part of the graph on a printer page and runs the print job around it.
 * printGraph checks the job, opens a painter on the printer and passes the page's size and
 * resolution to drawGraphPage, which computes the layout and hands it to drawPage. The drawing
 * helpers use whatever font and pen the painter holds, so the order of steps in drawPage matters.
 */
#include "viewer/graph/ui/graph_print.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>

#include "viewer/graph/core/axes.h"
#include "viewer/graph/core/plot.h"
#include "viewer/graph/text/graph_text.h"
#include "viewer/graph/ui/graph_render.h"

namespace rad::viewer::graph {

namespace {

void drawPage(QPainter& p, const GraphPage& g, int dpiX, int dpiY, const measurement::DecodedSeries& s,
              const ViewState& v) {
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setBackgroundMode(Qt::OpaqueMode);
  p.setBackground(Qt::white);
  p.setBrush(Qt::white);
  p.setPen(QPen(Qt::black, 1));

  // 12 points: the caption's character height is the resolution / 6.
  p.setFont(graphTextFont(static_cast<int>(roundHalfEven(dpiX / 6.0))));
  drawTextUp(p, g.rightMargin, g.captionY(), kActivityCaption);

  // At 600 dpi this gives 12 * 600 / 72 = 100 pixels. The font stays set for the rest of the page,
  // and textWidth measures with it.
  p.setFont(graphTextFont(static_cast<int>(roundHalfEven(12.0 * dpiY / 72.0))));
  p.setPen(QPen(Qt::black, 5));
  // drawRect strokes the right edge at x + width: with left 100 and frameRight 500 the corner is
  // 499, the width 400 and the line falls on 500. The white brush fills the inside, so the frame
  // comes before the grid and the step line.
  p.drawRect(QRect(QPoint(clampCoord(g.left), clampCoord(g.frameTop)),
                   QPoint(clampCoord(g.frameRight() - 1), clampCoord(g.axisY() - 1))));

  p.setPen(QPen(Qt::black, 2));
  drawTimeAxis(p, clampCoord(g.pageWidth), clampCoord(g.pageHeight), clampCoord(g.bottom), clampCoord(g.left),
               clampCoord(g.frameTop), clampCoord(g.tick), g.hScale, s, v);

  const std::string_view unit = timeUnitCaption(v.timeUnitKind);
  drawTextTop(p, g.timeCaptionX(), g.timeCaptionY(),
              kTimeCaptionPrefix + QString::fromUtf8(unit.data(), static_cast<qsizetype>(unit.size())));

  const PrintTitle title = makePrintTitle(s, v);
  const QString text = QString::fromStdString(title.text);
  drawTextTop(p, printTitleX(g, title, textWidth(p, text), textWidth(p, QString::fromStdString(title.seriesTitle))),
              g.titleY(), text);

  for (const ActivityTick& t : activityTicks(v, g.axisY(), g.vScale, TickRounding::Truncate)) {
    const QString label = QString::number(t.value);
    drawTextTop(p, g.left - (textWidth(p, label) + 2), t.y, label);
    // The previous pass may have left the dotted grid pen set.
    p.setPen(QPen(Qt::black, 2));
    drawClampedLine(p, g.left, t.y, g.left - g.tick, t.y);
    if (v.gridOn) {
      // At 600 dpi a dot is 600 / 96 = 6.25 pixels long, with 12.5 between dots.
      p.setPen(gridPen(Qt::black, 2, dpiX));
      drawClampedLine(p, g.left, t.y, g.frameRight(), t.y);
    }
  }

  p.setPen(QPen(Qt::black, 2));
  for (const PlotSegment& seg : stepLine(s, v, {g.left, g.axisY(), g.hScale, g.vScale, false}))
    drawClampedLine(p, seg.x1, seg.y1, seg.x2, seg.y2);
}

}  // namespace

void drawGraphPage(QPainter& p, int width, int height, int dpiX, int dpiY, const measurement::DecodedSeries& s,
                   const ViewState& v) {
  drawPage(p, layoutGraphPage(width, height, v, s), dpiX, dpiY, s, v);
}

PrintStatus printGraph(QPrinter& printer, const measurement::DecodedSeries& s, const ViewState& v) {
  if (s.measCount == 0) return PrintStatus::NothingToPrint;
  // Set before the painter starts, so that the width and height read below are those of the
  // landscape page.
  printer.setPageOrientation(QPageLayout::Landscape);
  // With no printer installed the job goes to a PDF file; without one chosen, a
  // started job would leave the printer active for good and refuse every later choice.
  if (printer.outputFormat() == QPrinter::PdfFormat && printer.outputFileName().isEmpty()) return PrintStatus::Failed;
  QPainter p;
  if (!p.begin(&printer)) {
    printer.abort();
    return PrintStatus::Failed;
  }
  drawGraphPage(p, printer.width(), printer.height(), printer.logicalDpiX(), printer.logicalDpiY(), s, v);
  // Ending the painter finishes the job, so the printer's state is checked only afterwards.
  const bool ended = p.end();
  if (!ended || printer.printerState() == QPrinter::Error || printer.printerState() == QPrinter::Aborted) {
    printer.abort();
    return PrintStatus::Failed;
  }
  printer.setPageOrientation(QPageLayout::Portrait);
  return PrintStatus::Printed;
}

}  // namespace rad::viewer::graph
