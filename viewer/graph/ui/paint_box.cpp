#include "paint_box.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include "graph_render.h"

namespace rad {

PaintBox::PaintBox(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("PaintBox"));
  // Before the first series the window's own background shows through.
  setAutoFillBackground(false);
}

void PaintBox::setSeries(const DecodedSeries* series, ViewState* view) {
  series_ = series;
  view_ = view;
  invalidateGraph();
}

void PaintBox::setPending(bool pending) {
  if (pending_ == pending) return;
  pending_ = pending;
  invalidateGraph();
}

void PaintBox::setColorSource(std::function<GraphColors()> source) {
  colorSource_ = std::move(source);
  invalidateGraph();
}

GraphColors PaintBox::colors() const { return colorSource_ ? colorSource_() : GraphColors::Defaults(); }

bool PaintBox::showsGraph() const { return !pending_ && series_ && view_ && series_->MeasCount > 0; }

void PaintBox::invalidateGraph() {
  cacheValid_ = false;
  zoomMarks_.clear();
  update();
}

void PaintBox::moveCursorMark() {
  if (!showsGraph()) return;
  if (!cacheValid_) {  // a full paint is due anyway and draws the cursor afresh
    update();
    return;
  }
  const int x = ClampCoord(CursorXOf(*view_, *series_, view_->CursorIndex));
  if (cursorShown_) update(cursorColumn(cursorX_));
  cursorX_ = x;
  view_->CursorX = x;
  cursorShown_ = true;
  update(cursorColumn(x));
}

void PaintBox::addZoomMark(int x, int y) {
  zoomMarks_.append(QPoint(x, y));
  update(QRect(x - 2, y - 2, 5, 5));
}

void PaintBox::renderCache() {
  const qreal dpr = devicePixelRatioF();
  cache_ = QImage(size() * dpr, QImage::Format_RGB32);
  cache_.setDevicePixelRatio(dpr);
  QPainter p(&cache_);
  RenderGraph(p, size(), series_, *view_, colors(), false);
  cacheValid_ = true;
  ++renders_;
  cursorX_ = ClampCoord(CursorXOf(*view_, *series_, view_->CursorIndex));
  view_->CursorX = cursorX_;
  cursorShown_ = true;
}

void PaintBox::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  if (pending_) {
    p.fillRect(event->rect(), kPendingColor);
    return;
  }
  if (!showsGraph()) return;
  const qreal dpr = devicePixelRatioF();
  if (!cacheValid_ || cache_.size() != size() * dpr || cache_.devicePixelRatio() != dpr) renderCache();

  const QRect r = event->rect();
  p.drawImage(r, cache_, QRectF(QPointF(r.topLeft()) * dpr, QSizeF(r.size()) * dpr));
  const GraphColors c = colors();
  if (cursorShown_ && r.left() <= cursorX_ && cursorX_ <= r.right()) {
    p.setPen(QPen(c.cursor, 1));
    p.drawLine(cursorX_, view_->TopMargin, cursorX_, height() - view_->BottomMargin);
  }
  if (!zoomMarks_.isEmpty()) {
    p.setPen(kMarkColor);
    p.setBrush(kMarkColor);
    for (const QPoint& m : zoomMarks_) p.drawEllipse(QRect(m.x() - 2, m.y() - 2, 4, 4));
  }
}

void PaintBox::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  emit pressed(pos.x(), pos.y());
}

void PaintBox::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  cacheValid_ = false;
  emit resized(width(), height());
}

}  // namespace rad
