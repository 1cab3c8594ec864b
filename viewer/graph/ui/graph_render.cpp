#include "graph_render.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <algorithm>

#include "axes.h"
#include "plot.h"

namespace rad {

QFont GraphTextFont(int pixelSize) {
  QFont f(QStringLiteral("Arial"));
  f.setPixelSize(pixelSize);
  f.setBold(true);
  f.setStyleHint(QFont::SansSerif);
  return f;
}

QFont FixedPitchFont(const QFont& base) {
  QFont f = base;
  f.setFamily(QStringLiteral("Courier New"));
  f.setStyleHint(QFont::TypeWriter);
  f.setFixedPitch(true);
  return f;
}

QFont FontForCellHeight(int cellHeight) {
  QFont f = GraphTextFont(std::max(cellHeight, 1));
  for (int px = cellHeight; px > 1; --px) {
    f.setPixelSize(px);
    if (QFontMetrics(f).height() <= cellHeight) break;
  }
  return f;
}

int ClampCoord(qint64 v) { return static_cast<int>(std::clamp<qint64>(v, -(1 << 20), 1 << 20)); }

int FontHeightPx(const QPainter& p) {
  const QFont& f = p.font();
  if (f.pixelSize() > 0) return f.pixelSize();
  const int dpi = p.device() ? p.device()->logicalDpiY() : 96;
  return static_cast<int>(RoundHalfEven(f.pointSizeF() * dpi / 72.0));
}

void DrawTextTop(QPainter& p, qint64 x, qint64 y, const QString& text) {
  p.drawText(ClampCoord(x), ClampCoord(y + QFontMetrics(p.font(), p.device()).ascent()), text);
}

void DrawTextUp(QPainter& p, qint64 x, qint64 y, const QString& text) {
  p.save();
  p.translate(ClampCoord(x), ClampCoord(y));
  p.rotate(-90);
  p.drawText(0, QFontMetrics(p.font(), p.device()).ascent(), text);
  p.restore();
}

namespace {

int TextWidth(const QPainter& p, const QString& t) { return QFontMetrics(p.font(), p.device()).horizontalAdvance(t); }

void Line(QPainter& p, qint64 x1, qint64 y1, qint64 x2, qint64 y2) {
  p.drawLine(ClampCoord(x1), ClampCoord(y1), ClampCoord(x2), ClampCoord(y2));
}

QPen Styled(const QPainter& p, Qt::PenStyle style) {
  QPen pen = p.pen();
  pen.setStyle(style);
  return pen;
}

}  // namespace

void DrawTimeAxis(QPainter& p, int W, int H, int bottomMargin, int leftMargin, int topMargin, int tickLength,
                  float scale, const DecodedSeries& s, const ViewState& v) {
  const QFont saved = p.font();
  const QPen pen = p.pen();
  p.setFont(FixedPitchFont(saved));
  const int fontHeight = FontHeightPx(p);
  const qint64 axisY = qint64{H} - bottomMargin;
  const qint64 labelY = axisY + tickLength;
  const qint64 secondY = labelY + RoundHalfEven(fontHeight * 1.2);
  const qint64 limit = qint64{W} - TextWidth(p, QStringLiteral("00 00"));
  for (const TimeLabel& l : TimeAxisLabels(s, v, scale, leftMargin, limit)) {
    const QString first = QString::fromStdString(l.Line1);
    // Both lines are centred by the first line's width.
    const qint64 left = l.X - RoundHalfEven(TextWidth(p, first) * 0.5);
    DrawTextTop(p, left, labelY, first);
    if (!l.Line2.empty()) DrawTextTop(p, left, secondY, QString::fromStdString(l.Line2));
    if (v.GridOn) {
      p.setPen(Styled(p, Qt::DotLine));
      Line(p, l.X, topMargin, l.X, axisY);
    }
    p.setPen(Styled(p, Qt::SolidLine));
    Line(p, l.X, axisY, l.X, axisY + tickLength);
  }
  p.setPen(pen);
  p.setFont(saved);
}

void RenderGraph(QPainter& p, QSize size, const DecodedSeries* s, const ViewState& v, const GraphColors& c,
                 bool pending) {
  const int W = size.width(), H = size.height();
  p.setRenderHint(QPainter::Antialiasing, false);
  if (pending) {
    p.fillRect(QRect(0, 0, W, H), kPendingColor);
    return;
  }
  if (!s || s->MeasCount == 0) return;

  p.fillRect(QRect(0, 0, W, H), c.background);
  p.setBackgroundMode(Qt::OpaqueMode);
  p.setBackground(c.background);
  p.setBrush(c.background);

  const qint64 axisY = qint64{H} - v.BottomMargin;
  p.setPen(c.captions);
  p.setFont(FontForCellHeight(kScreenCaptionCell));
  DrawTextUp(p, 5, axisY / 2, kActivityCaption);

  p.setFont(GraphTextFont(kScreenFontPx));
  DrawTextTop(p, W / 2, qint64{H} - FontHeightPx(p) - v.TopMargin,
              kTimeCaptionPrefix + QString::fromUtf8(TimeUnitCaption(v.TimeUnitKind).data(),
                                                     static_cast<qsizetype>(TimeUnitCaption(v.TimeUnitKind).size())));

  p.setPen(QPen(c.axes, 1));
  p.drawRect(QRect(QPoint(v.LeftMargin, v.TopMargin), QPoint(W - v.RightMargin - 1, ClampCoord(axisY - 1))));

  // Ticks, tick labels and grid share the grid colour.
  p.setPen(QPen(c.grid, 1));
  for (const ActivityTick& t : ActivityTicks(v, axisY, v.VScale)) {
    const QString text = QString::number(t.Value);
    DrawTextTop(p, qint64{v.LeftMargin} - TextWidth(p, text), t.Y, text);
    if (v.GridOn) {
      p.setPen(QPen(c.grid, 1, Qt::DotLine));
      Line(p, v.LeftMargin, t.Y, qint64{W} - v.RightMargin, t.Y);
    }
    p.setPen(QPen(c.grid, 1));
    Line(p, v.LeftMargin, t.Y, qint64{v.LeftMargin} - v.TickLength, t.Y);
  }
  DrawTimeAxis(p, W, H, v.BottomMargin, v.LeftMargin, v.TopMargin, v.TickLength, v.HScale, *s, v);

  for (const PlotSegment& seg : StepLine(*s, v, ScreenStepLine(v, H))) {
    p.setPen(QPen(seg.Marked ? kMarkColor : c.graph, 1));
    Line(p, seg.X1, seg.Y1, seg.X2, seg.Y2);
  }
  p.setBackgroundMode(Qt::TransparentMode);
}

int DrawCursorLine(QPainter& p, QSize size, const DecodedSeries& s, const ViewState& v, const GraphColors& c) {
  const int x = ClampCoord(CursorXOf(v, s, v.CursorIndex));
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(QPen(c.cursor, 1));
  p.drawLine(x, v.TopMargin, x, size.height() - v.BottomMargin);
  return x;
}

}  // namespace rad
