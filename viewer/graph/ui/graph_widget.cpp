#include "viewer/graph/ui/graph_widget.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include "viewer/graph/ui/graph_render.h"

namespace rad::viewer::graph {

GraphWidget::GraphWidget(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("GraphWidget"));
  // Before the first series the window's own background shows through.
  setAutoFillBackground(false);
}

void GraphWidget::setSeries(const measurement::DecodedSeries* series, ViewState* view) {
  series_ = series;
  view_ = view;
  invalidateGraph();
}

void GraphWidget::setPending(bool pending) {
  if (pending_ == pending) return;
  pending_ = pending;
  invalidateGraph();
}

void GraphWidget::setColorSource(std::function<GraphColors()> source) {
  colorSource_ = std::move(source);
  invalidateGraph();
}

GraphColors GraphWidget::colors() const { return colorSource_ ? colorSource_() : GraphColors::defaults(); }

bool GraphWidget::showsGraph() const { return !pending_ && series_ && view_ && series_->measCount > 0; }

int GraphWidget::cursorXOfView() const { return clampCoord(cursorXOf(*view_, *series_, view_->cursorIndex)); }

// A box that paints every pixel of itself spares the window painting what lies behind.
void GraphWidget::updateOpacity() { setAttribute(Qt::WA_OpaquePaintEvent, pending_ || showsGraph()); }

void GraphWidget::invalidateGraph() {
  summary_.clear();
  zoomMarks_.clear();
  cursorShown_ = false;
  updateOpacity();
  update();
}

void GraphWidget::moveCursorMark() {
  if (!showsGraph()) return;
  const int x = cursorXOfView();
  view_->cursorX = x;
  if (!cursorShown_) {  // a full paint is due anyway and draws the cursor afresh
    update();
    return;
  }
  update(cursorColumn(cursorX_));
  cursorX_ = x;
  update(cursorColumn(x));
}

void GraphWidget::addZoomMark(int x, int y) {
  zoomMarks_.append(QPoint(x, y));
  update(QRect(x - 2, y - 2, 5, 5));
}

void GraphWidget::paintEvent(QPaintEvent* event) {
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
    renderGraph(p, size(), series_, *view_, c, false, &summary_);
    ++renders_;
  } else {
    // Each damaged rectangle on its own: two far-apart cursor columns stay two columns.
    // Colours picked since the last full paint wait for it, as with a kept picture.
    for (const QRect& r : damage) {
      p.setClipRect(r);
      renderGraph(p, size(), series_, *view_, renderedColors_, false, &summary_);
    }
    p.setClipping(false);
  }
  if (!cursorShown_) {
    cursorX_ = cursorXOfView();
    view_->cursorX = cursorX_;
    cursorShown_ = true;
  }
  if (damage.intersects(cursorColumn(cursorX_))) {
    p.setPen(QPen(c.cursor, 1));
    p.drawLine(cursorX_, view_->topMargin, cursorX_, height() - view_->bottomMargin);
  }
  if (!zoomMarks_.isEmpty()) {
    p.setPen(kMarkColor);
    p.setBrush(kMarkColor);
    for (const QPoint& m : zoomMarks_) p.drawEllipse(QRect(m.x() - 2, m.y() - 2, 4, 4));
  }
}

void GraphWidget::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  emit pressed(pos.x(), pos.y());
}

void GraphWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  cursorShown_ = false;
  emit resized(width(), height());
}

}  // namespace rad::viewer::graph
