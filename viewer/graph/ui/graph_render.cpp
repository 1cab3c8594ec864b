#include "viewer/graph/ui/graph_render.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPaintEngine>
#include <algorithm>
#include <cmath>
#include <vector>

#include "viewer/graph/core/axes.h"
#include "viewer/graph/core/plot.h"
#include "viewer/graph/text/graph_text.h"

namespace rad::viewer::graph {

void installGraphFonts() { QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans")); }

QFont graphTextFont(int pixelSize) {
  QFont f(QStringLiteral("Arial"));
  f.setPixelSize(pixelSize);
  f.setBold(true);
  f.setStyleHint(QFont::SansSerif);
  return f;
}

QFont fixedPitchFont(const QFont& base) {
  QFont f = base;
  f.setFamily(QStringLiteral("Courier New"));
  f.setStyleHint(QFont::TypeWriter);
  f.setFixedPitch(true);
  return f;
}

QFont fontForCellHeight(int cellHeight) {
  QFont f = graphTextFont(std::max(cellHeight, 1));
  for (int px = cellHeight; px > 1; --px) {
    f.setPixelSize(px);
    if (QFontMetrics(f).height() <= cellHeight) break;
  }
  return f;
}

int clampCoord(qint64 v) { return static_cast<int>(std::clamp<qint64>(v, -(1 << 20), 1 << 20)); }

int fontHeightPx(const QPainter& p) {
  const QFont& f = p.font();
  if (f.pixelSize() > 0) return f.pixelSize();
  const int dpi = p.device() ? p.device()->logicalDpiY() : 96;
  return static_cast<int>(roundHalfEven(f.pointSizeF() * dpi / 72.0));
}

void drawTextTop(QPainter& p, qint64 x, qint64 y, const QString& text) {
  p.drawText(clampCoord(x), clampCoord(y + QFontMetrics(p.font(), p.device()).ascent()), text);
}

void drawTextUp(QPainter& p, qint64 x, qint64 y, const QString& text) {
  p.save();
  p.translate(clampCoord(x), clampCoord(y));
  p.rotate(-90);
  p.drawText(0, QFontMetrics(p.font(), p.device()).ascent(), text);
  p.restore();
}

int textWidth(const QPainter& p, const QString& t) { return QFontMetrics(p.font(), p.device()).horizontalAdvance(t); }

void drawClampedLine(QPainter& p, qint64 x1, qint64 y1, qint64 x2, qint64 y2) {
  p.drawLine(clampCoord(x1), clampCoord(y1), clampCoord(x2), clampCoord(y2));
}

namespace {

// Columns the painter's clip lets through; everything when it has none. Parts wholly
// outside are skipped, which leaves every drawn pixel as a full render draws it.
XWindow clipColumns(const QPainter& p) {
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
      : window_(w),
        all_(w.from == XWindow{}.from && w.to == XWindow{}.to),
        slack_(fontHeightPx(p)),
        widest_(all_ ? 0 : QFontMetrics(p.font(), p.device()).maxWidth()) {}
  // Text somewhere between left and right.
  bool reaches(qint64 left, qint64 right) const { return all_ || window_.reaches(left - slack_, right + slack_); }
  // Upper bound of the width of a text of n characters.
  qint64 widest(qsizetype n) const { return qint64{widest_} * n; }

 private:
  XWindow window_;
  bool all_;
  int slack_;
  int widest_;
};

// A horizontal line in the painter's dashed pen from x1 to x2. In a window only the
// part near it is drawn, begun a whole pattern earlier so the dots fall where the
// whole line puts them: a long dashed line is stroked dot by dot.
void dashedHLine(QPainter& p, qint64 x1, qint64 x2, qint64 y, const XWindow& window) {
  if (!window.reaches(x1, x2)) return;
  const QPen& pen = p.pen();
  double period = 0;
  for (qreal d : pen.dashPattern()) period += d;
  period *= std::max<qreal>(pen.widthF(), 1.0);
  const auto step = static_cast<qint64>(period);
  if (x1 <= x2 && step > 0 && static_cast<double>(step) == period && window.from > x1 + 2 * step) {
    x1 += ((window.from - x1) / step - 1) * step;
    if (window.to < x2 - 2 * step) x2 = window.to + 2 * step;
  }
  drawClampedLine(p, x1, y, x2, y);
}

QPen styled(const QPainter& p, Qt::PenStyle style) {
  QPen pen = p.pen();
  pen.setStyle(style);
  return pen;
}

// One-pixel columns of one colour. Neighbouring columns that share most of their rows
// are filled as one wide rectangle over the shared rows and short pieces above and
// below it: the same pixels, but a dense graph is filled row by row rather than a
// pixel at a time down each column.
class ColumnFill {
 public:
  ColumnFill(QPainter& p, const QColor& color) : p_(p), color_(color) {}
  void add(int x, int top, int bottom) {
    if (!cols_.empty() && x == cols_.back().x + 1) {
      const int t = std::max(top_, top), b = std::min(bottom_, bottom);
      if (2 * (b - t + 1) >= height_) {
        cols_.push_back({x, top, bottom});
        top_ = t;
        bottom_ = b;
        return;
      }
    }
    flush();
    cols_.push_back({x, top, bottom});
    top_ = top;
    bottom_ = bottom;
    height_ = std::max(kMinShared, bottom - top + 1);
  }
  void flush() {
    if (cols_.size() == 1) {
      column(cols_[0].x, cols_[0].top, cols_[0].bottom);
    } else if (!cols_.empty()) {
      p_.fillRect(QRect(QPoint(cols_.front().x, top_), QPoint(cols_.back().x, bottom_)), color_);
      for (const Col& c : cols_) {
        if (c.top < top_) column(c.x, c.top, top_ - 1);
        if (c.bottom > bottom_) column(c.x, bottom_ + 1, c.bottom);
      }
    }
    cols_.clear();
  }

 private:
  static constexpr int kMinShared = 16;
  struct Col {
    int x, top, bottom;
  };
  void column(int x, int top, int bottom) { p_.fillRect(QRect(x, top, 1, bottom - top + 1), color_); }

  QPainter& p_;
  QColor color_;
  std::vector<Col> cols_;
  int top_ = 0, bottom_ = 0, height_ = 0;
};

}  // namespace

QPen gridPen(const QColor& color, qreal width, int dpi) {
  QPen pen(color, width, Qt::DotLine);
  if (dpi < kScreenDpi * 3 / 2) return pen;
  // Dash lengths count in pen widths.
  const qreal screenPixel = qreal(dpi) / kScreenDpi / std::max<qreal>(width, 1.0);
  pen.setDashPattern({screenPixel, 2 * screenPixel});
  pen.setCapStyle(Qt::FlatCap);  // a square cap would lengthen each dot by the pen's width
  return pen;
}

void drawTimeAxis(QPainter& p, int widthPx, int heightPx, int bottomMargin, int leftMargin, int topMargin,
                  int tickLength, float scale, const measurement::DecodedSeries& s, const ViewState& v) {
  const QFont saved = p.font();
  const QPen pen = p.pen();
  p.setFont(fixedPitchFont(saved));
  const int fontHeight = fontHeightPx(p);
  const qint64 axisY = qint64{heightPx} - bottomMargin;
  const qint64 labelY = axisY + tickLength;
  const qint64 secondY = labelY + roundHalfEven(fontHeight * 1.2);
  const qint64 limit = qint64{widthPx} - textWidth(p, QStringLiteral("00 00"));
  const XWindow window = clipColumns(p);
  const TextWindow texts(p, window);
  for (const TimeLabel& l : timeAxisLabels(s, v, scale, leftMargin, limit)) {
    const QString first = QString::fromStdString(l.line1);
    const QString second = QString::fromStdString(l.line2);
    // Both lines are centred by the first line's width.
    if (texts.reaches(l.x - texts.widest(first.size()), l.x + texts.widest(std::max(first.size(), second.size())))) {
      const int w1 = textWidth(p, first);
      const qint64 left = l.x - roundHalfEven(w1 * 0.5);
      if (texts.reaches(left, left + std::max(w1, textWidth(p, second)))) {
        drawTextTop(p, left, labelY, first);
        if (!second.isEmpty()) drawTextTop(p, left, secondY, second);
      }
    }
    if (!window.reaches(l.x, l.x)) continue;
    if (v.gridOn) {
      p.setPen(gridPen(pen.color(), pen.widthF(), p.device() ? p.device()->logicalDpiX() : kScreenDpi));
      drawClampedLine(p, l.x, topMargin, l.x, axisY);
    }
    p.setPen(styled(p, Qt::SolidLine));
    drawClampedLine(p, l.x, axisY, l.x, axisY + tickLength);
  }
  p.setPen(pen);
  p.setFont(saved);
}

void renderGraph(QPainter& p, QSize size, const measurement::DecodedSeries* s, const ViewState& v, const GraphColors& c,
                 bool pending, ColumnSummary* summary) {
  const int widthPx = size.width(), heightPx = size.height();
  p.setRenderHint(QPainter::Antialiasing, false);
  if (pending) {
    p.fillRect(QRect(0, 0, widthPx, heightPx), kPendingColor);
    return;
  }
  if (!s || s->measCount == 0) return;

  p.fillRect(QRect(0, 0, widthPx, heightPx), c.background);
  p.setBackgroundMode(Qt::OpaqueMode);
  p.setBackground(c.background);
  p.setBrush(c.background);

  const XWindow window = clipColumns(p);
  const qint64 axisY = qint64{heightPx} - v.bottomMargin;
  const StepLineGeometry geometry = screenStepLine(v, heightPx);
  std::vector<HistoryMark> marks;
  forEachHistoryMark(*s, v, geometry, window, [&marks](const HistoryMark& m) { marks.push_back(m); });
  p.setPen(c.captions);
  if (window.reaches(0, 5 + 2 * kScreenCaptionCell)) {
    p.setFont(fontForCellHeight(kScreenCaptionCell));
    drawTextUp(p, 5, axisY / 2, kActivityCaption);
  }

  p.setFont(graphTextFont(kScreenFontPx));
  const TextWindow texts(p, window);
  const QString timeCaption =
      kTimeCaptionPrefix + QString::fromUtf8(timeUnitCaption(v.timeUnitKind).data(),
                                             static_cast<qsizetype>(timeUnitCaption(v.timeUnitKind).size()));
  if (texts.reaches(widthPx / 2, widthPx / 2 + texts.widest(timeCaption.size())))
    drawTextTop(p, widthPx / 2, qint64{heightPx} - fontHeightPx(p) - v.topMargin, timeCaption);

  p.setPen(QPen(c.axes, 1));
  p.drawRect(QRect(QPoint(v.leftMargin, v.topMargin), QPoint(widthPx - v.rightMargin - 1, clampCoord(axisY - 1))));
  // Time nothing was measured in, and time that downloads disagree about: light bands
  // behind everything drawn in the frame (opaque: blending them would cost a year's view
  // ten times its line), grey for a gap, red for a conflict, which also has a red one
  // just under the time axis.
  const int64_t frameLeft = int64_t{v.leftMargin} + 1, frameRight = int64_t{widthPx} - v.rightMargin - 2;
  for (const HistoryMark::Kind kind : {HistoryMark::Gap, HistoryMark::Conflict})
    for (const HistoryMark& m : marks)
      if (m.kind == kind && std::max(m.x1, frameLeft) <= std::min(m.x2, frameRight))
        p.fillRect(QRect(QPoint(clampCoord(std::max(m.x1, frameLeft)), v.topMargin + 1),
                         QPoint(clampCoord(std::min(m.x2, frameRight)), clampCoord(axisY - 1))),
                   kind == HistoryMark::Gap ? gapBandColor(c.background) : conflictBandColor(c.background));

  // Ticks, tick labels and grid share the grid colour.
  p.setPen(QPen(c.grid, 1));
  for (const ActivityTick& t : activityTicks(v, axisY, v.vScale)) {
    const QString text = QString::number(t.value);
    if (texts.reaches(qint64{v.leftMargin} - texts.widest(text.size()), v.leftMargin))
      drawTextTop(p, qint64{v.leftMargin} - textWidth(p, text), t.y, text);
    if (v.gridOn) {
      p.setPen(QPen(c.grid, 1, Qt::DotLine));
      dashedHLine(p, v.leftMargin, qint64{widthPx} - v.rightMargin, t.y, window);
    }
    p.setPen(QPen(c.grid, 1));
    drawClampedLine(p, v.leftMargin, t.y, qint64{v.leftMargin} - v.tickLength, t.y);
  }
  drawTimeAxis(p, widthPx, heightPx, v.bottomMargin, v.leftMargin, v.topMargin, v.tickLength, v.hScale, *s, v);

  // Where one series ends and the next begins: a thin line in the grid colour under the
  // step line (solid, unlike the dotted grid; a year holds hundreds of them).
  for (const HistoryMark& m : marks)
    if (m.kind == HistoryMark::SeriesStart)
      p.fillRect(QRect(QPoint(clampCoord(m.x1), v.topMargin), QPoint(clampCoord(m.x1), clampCoord(axisY - 1))), c.grid);

  drawStepLine(p, *s, v, geometry, window, c.graph, true, summary);
  for (const HistoryMark& m : marks)
    if (m.kind == HistoryMark::Conflict)
      p.fillRect(
          QRect(QPoint(clampCoord(m.x1), clampCoord(axisY + 1)), QPoint(clampCoord(m.x2), clampCoord(axisY + 2))),
          kMarkColor);
  p.setBackgroundMode(Qt::TransparentMode);
}

void drawStepLine(QPainter& p, const measurement::DecodedSeries& s, const ViewState& v, const StepLineGeometry& g,
                  XWindow window, const QColor& color, bool summary, ColumnSummary* kept) {
  const QPen line(color, 1), mark(kMarkColor, 1);
  auto drawLine = [&](const PlotSegment& seg) {
    p.setPen(seg.marked ? mark : line);
    drawClampedLine(p, seg.x1, seg.y1, seg.x2, seg.y2);
  };
  if (!summary) {
    forEachStepSegment(s, v, g, window, drawLine);
    return;
  }
  // On a raster picture without a transform a one-pixel pen sets exactly the pixels
  // between a vertical line's ends; rectangles set them far faster.
  const QPaintEngine* engine = p.paintEngine();
  const bool raster = engine && engine->type() == QPaintEngine::Raster && p.transform().isIdentity() &&
                      !p.testRenderHint(QPainter::Antialiasing);
  // The kept summary holds the whole line; a window takes what reaches into it.
  auto eachSegment = [&](const auto& draw) {
    if (!kept) return forEachSummarySegment(s, v, g, window, draw);
    for (const PlotSegment& seg : kept->of(s, v, g))
      if (window.reaches(seg.x1, seg.x2)) draw(seg);
  };
  if (!raster) {
    eachSegment(drawLine);
    return;
  }
  ColumnFill fill(p, color);
  eachSegment([&](const PlotSegment& seg) {
    if (seg.marked) fill.flush();  // a red part lies over what came before it and under what follows
    if (seg.marked || seg.x1 != seg.x2) return drawLine(seg);
    fill.add(clampCoord(seg.x1), clampCoord(std::min(seg.y1, seg.y2)), clampCoord(std::max(seg.y1, seg.y2)));
  });
  fill.flush();
}

int drawCursorLine(QPainter& p, QSize size, const measurement::DecodedSeries& s, const ViewState& v,
                   const GraphColors& c) {
  const int x = clampCoord(cursorXOf(v, s, v.cursorIndex));
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(QPen(c.cursor, 1));
  p.drawLine(x, v.topMargin, x, size.height() - v.bottomMargin);
  return x;
}

}  // namespace rad::viewer::graph
