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

int PaintBox::cursorXOfView() const { return ClampCoord(CursorXOf(*view_, *series_, view_->CursorIndex)); }

// A box that paints every pixel of itself spares the window painting what lies behind.
void PaintBox::updateOpacity() { setAttribute(Qt::WA_OpaquePaintEvent, pending_ || showsGraph()); }

void PaintBox::invalidateGraph() {
  zoomMarks_.clear();
  cursorShown_ = false;
  updateOpacity();
  update();
}

void PaintBox::moveCursorMark() {
  if (!showsGraph()) return;
  const int x = cursorXOfView();
  view_->CursorX = x;
  if (!cursorShown_) {  // a full paint is due anyway and draws the cursor afresh
    update();
    return;
  }
  update(cursorColumn(cursorX_));
  cursorX_ = x;
  update(cursorColumn(x));
}

void PaintBox::addZoomMark(int x, int y) {
  zoomMarks_.append(QPoint(x, y));
  update(QRect(x - 2, y - 2, 5, 5));
}

void PaintBox::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  if (pending_) {
    p.fillRect(event->rect(), kPendingColor);
    return;
  }
  if (!showsGraph()) return;
  const GraphColors c = colors();
  const QRegion& damage = event->region();
  if ((QRegion(rect()) - damage).isEmpty()) {  // QRegion::contains(QRect) only tests overlap
    renderedColors_ = c;
    RenderGraph(p, size(), series_, *view_, c, false);
    ++renders_;
  } else {
    // Each damaged rectangle on its own: two far-apart cursor columns stay two columns.
    // Colours picked since the last full paint wait for it, as with a kept picture.
    for (const QRect& r : damage) {
      p.setClipRect(r);
      RenderGraph(p, size(), series_, *view_, renderedColors_, false);
    }
    p.setClipping(false);
  }
  if (!cursorShown_) {
    cursorX_ = cursorXOfView();
    view_->CursorX = cursorX_;
    cursorShown_ = true;
  }
  if (damage.intersects(cursorColumn(cursorX_))) {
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
  cursorShown_ = false;
  emit resized(width(), height());
}

}  // namespace rad
