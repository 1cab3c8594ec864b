#include "graph_render.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <algorithm>
#include <cmath>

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

// Columns the painter's clip lets through; everything when it has none. Parts wholly
// outside are skipped, which leaves every drawn pixel as a full render draws it.
XWindow ClipColumns(const QPainter& p) {
  if (!p.hasClipping()) return {};
  const QRectF r = p.clipBoundingRect();
  return {static_cast<int64_t>(std::floor(r.left())) - 1, static_cast<int64_t>(std::ceil(r.right())) + 1};
}

// Whether texts in the painter's current font can show in the window. A glyph may
// overhang its advance, so a font height is added on both sides. Measuring shapes
// the text, so texts are first tested against a bound no advance exceeds.
class TextWindow {
 public:
  TextWindow(const QPainter& p, XWindow w)
      : window_(w), all_(w.From == XWindow{}.From && w.To == XWindow{}.To), slack_(FontHeightPx(p)),
        widest_(all_ ? 0 : QFontMetrics(p.font(), p.device()).maxWidth()) {}
  // Text somewhere between left and right.
  bool Reaches(qint64 left, qint64 right) const { return all_ || window_.Reaches(left - slack_, right + slack_); }
  // Upper bound of the width of a text of n characters.
  qint64 Widest(qsizetype n) const { return qint64{widest_} * n; }

 private:
  XWindow window_;
  bool all_;
  int slack_;
  int widest_;
};

// A horizontal line in the painter's dashed pen from x1 to x2. In a window only the
// part near it is drawn, begun a whole pattern earlier so the dots fall where the
// whole line puts them: a long dashed line is stroked dot by dot.
void DashedHLine(QPainter& p, qint64 x1, qint64 x2, qint64 y, const XWindow& window) {
  if (!window.Reaches(x1, x2)) return;
  const QPen& pen = p.pen();
  double period = 0;
  for (qreal d : pen.dashPattern()) period += d;
  period *= std::max<qreal>(pen.widthF(), 1.0);
  const auto step = static_cast<qint64>(period);
  if (x1 <= x2 && step > 0 && static_cast<double>(step) == period && window.From > x1 + 2 * step) {
    x1 += ((window.From - x1) / step - 1) * step;
    if (window.To < x2 - 2 * step) x2 = window.To + 2 * step;
  }
  Line(p, x1, y, x2, y);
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
  const XWindow window = ClipColumns(p);
  const TextWindow texts(p, window);
  for (const TimeLabel& l : TimeAxisLabels(s, v, scale, leftMargin, limit)) {
    const QString first = QString::fromStdString(l.Line1);
    const QString second = QString::fromStdString(l.Line2);
    // Both lines are centred by the first line's width.
    if (texts.Reaches(l.X - texts.Widest(first.size()), l.X + texts.Widest(std::max(first.size(), second.size())))) {
      const int w1 = TextWidth(p, first);
      const qint64 left = l.X - RoundHalfEven(w1 * 0.5);
      if (texts.Reaches(left, left + std::max(w1, TextWidth(p, second)))) {
        DrawTextTop(p, left, labelY, first);
        if (!second.isEmpty()) DrawTextTop(p, left, secondY, second);
      }
    }
    if (!window.Reaches(l.X, l.X)) continue;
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

  const XWindow window = ClipColumns(p);
  const qint64 axisY = qint64{H} - v.BottomMargin;
  p.setPen(c.captions);
  if (window.Reaches(0, 5 + 2 * kScreenCaptionCell)) {
    p.setFont(FontForCellHeight(kScreenCaptionCell));
    DrawTextUp(p, 5, axisY / 2, kActivityCaption);
  }

  p.setFont(GraphTextFont(kScreenFontPx));
  const TextWindow texts(p, window);
  const QString timeCaption =
      kTimeCaptionPrefix + QString::fromUtf8(TimeUnitCaption(v.TimeUnitKind).data(),
                                             static_cast<qsizetype>(TimeUnitCaption(v.TimeUnitKind).size()));
  if (texts.Reaches(W / 2, W / 2 + texts.Widest(timeCaption.size())))
    DrawTextTop(p, W / 2, qint64{H} - FontHeightPx(p) - v.TopMargin, timeCaption);

  p.setPen(QPen(c.axes, 1));
  p.drawRect(QRect(QPoint(v.LeftMargin, v.TopMargin), QPoint(W - v.RightMargin - 1, ClampCoord(axisY - 1))));

  // Ticks, tick labels and grid share the grid colour.
  p.setPen(QPen(c.grid, 1));
  for (const ActivityTick& t : ActivityTicks(v, axisY, v.VScale)) {
    const QString text = QString::number(t.Value);
    if (texts.Reaches(qint64{v.LeftMargin} - texts.Widest(text.size()), v.LeftMargin))
      DrawTextTop(p, qint64{v.LeftMargin} - TextWidth(p, text), t.Y, text);
    if (v.GridOn) {
      p.setPen(QPen(c.grid, 1, Qt::DotLine));
      DashedHLine(p, v.LeftMargin, qint64{W} - v.RightMargin, t.Y, window);
    }
    p.setPen(QPen(c.grid, 1));
    Line(p, v.LeftMargin, t.Y, qint64{v.LeftMargin} - v.TickLength, t.Y);
  }
  DrawTimeAxis(p, W, H, v.BottomMargin, v.LeftMargin, v.TopMargin, v.TickLength, v.HScale, *s, v);

  const QPen line(c.graph, 1), mark(kMarkColor, 1);
  ForEachStepSegment(*s, v, ScreenStepLine(v, H), window, [&](const PlotSegment& seg) {
    p.setPen(seg.Marked ? mark : line);
    Line(p, seg.X1, seg.Y1, seg.X2, seg.Y2);
  });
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
