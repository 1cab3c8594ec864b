#include "graph_print.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>

#include "axes.h"
#include "graph_render.h"
#include "plot.h"

namespace rad {

namespace {

int Width(const QPainter& p, const QString& t) { return QFontMetrics(p.font(), p.device()).horizontalAdvance(t); }

void Line(QPainter& p, qint64 x1, qint64 y1, qint64 x2, qint64 y2) {
  p.drawLine(ClampCoord(x1), ClampCoord(y1), ClampCoord(x2), ClampCoord(y2));
}

void DrawPage(QPainter& p, const GraphPage& g, int dpiX, int dpiY, const DecodedSeries& s, const ViewState& v) {
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setBackgroundMode(Qt::OpaqueMode);
  p.setBackground(Qt::white);
  p.setBrush(Qt::white);
  p.setPen(QPen(Qt::black, 1));

  // 12 points: the caption's character height is the resolution / 6.
  p.setFont(GraphTextFont(static_cast<int>(RoundHalfEven(dpiX / 6.0))));
  DrawTextUp(p, g.M, g.CaptionY(), kActivityCaption);

  p.setFont(GraphTextFont(static_cast<int>(RoundHalfEven(12.0 * dpiY / 72.0))));
  p.setPen(QPen(Qt::black, 5));
  p.drawRect(QRect(QPoint(ClampCoord(g.Left), ClampCoord(g.N)),
                   QPoint(ClampCoord(g.FrameRight() - 1), ClampCoord(g.AxisY() - 1))));

  p.setPen(QPen(Qt::black, 2));
  DrawTimeAxis(p, ClampCoord(g.Pw), ClampCoord(g.Ph), ClampCoord(g.Bottom), ClampCoord(g.Left), ClampCoord(g.N),
               ClampCoord(g.Tick), g.Hs, s, v);

  const std::string_view unit = TimeUnitCaption(v.TimeUnitKind);
  DrawTextTop(p, g.TimeCaptionX(), g.TimeCaptionY(),
              kTimeCaptionPrefix + QString::fromUtf8(unit.data(), static_cast<qsizetype>(unit.size())));

  const PrintTitle title = MakePrintTitle(s, v);
  const QString text = QString::fromStdString(title.Text);
  DrawTextTop(p, PrintTitleX(g, title, Width(p, text), Width(p, QString::fromStdString(title.SeriesTitle))),
              g.TitleY(), text);

  for (const ActivityTick& t : ActivityTicks(v, g.AxisY(), g.Vs, TickRounding::Truncate)) {
    const QString label = QString::number(t.Value);
    DrawTextTop(p, g.Left - (Width(p, label) + 2), t.Y, label);
    p.setPen(QPen(Qt::black, 2));
    Line(p, g.Left, t.Y, g.Left - g.Tick, t.Y);
    if (v.GridOn) {
      p.setPen(QPen(Qt::black, 2, Qt::DotLine));
      Line(p, g.Left, t.Y, g.FrameRight(), t.Y);
    }
  }

  p.setPen(QPen(Qt::black, 2));
  for (const PlotSegment& seg : StepLine(s, v, {g.Left, g.AxisY(), g.Hs, g.Vs, false}))
    Line(p, seg.X1, seg.Y1, seg.X2, seg.Y2);
}

}  // namespace

PrintStatus PrintGraph(QPrinter& printer, const DecodedSeries& s, const ViewState& v) {
  if (s.MeasCount == 0) return PrintStatus::NothingToPrint;
  printer.setPageOrientation(QPageLayout::Landscape);
  // With no printer installed the job goes to a PDF file; without one chosen, a
  // started job would leave the printer active for good and refuse every later choice.
  if (printer.outputFormat() == QPrinter::PdfFormat && printer.outputFileName().isEmpty())
    return PrintStatus::Failed;
  QPainter p;
  if (!p.begin(&printer)) {
    printer.abort();
    return PrintStatus::Failed;
  }
  const GraphPage g = LayoutGraphPage(printer.width(), printer.height(), v, s);
  DrawPage(p, g, printer.logicalDpiX(), printer.logicalDpiY(), s, v);
  const bool ended = p.end();
  if (!ended || printer.printerState() == QPrinter::Error || printer.printerState() == QPrinter::Aborted) {
    printer.abort();
    return PrintStatus::Failed;
  }
  printer.setPageOrientation(QPageLayout::Portrait);
  return PrintStatus::Printed;
}

}  // namespace rad
