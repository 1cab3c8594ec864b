#pragma once
// The graph area of the main window. It keeps no picture of its own: the window's
// backing store already holds one. A paint renders only the damaged part, so moving
// the cursor re-renders two pixel columns and never the whole graph.
#include <QPoint>
#include <QVector>
#include <QWidget>
#include <functional>

#include "measurement/decode.h"
#include "viewer/graph/core/plot.h"
#include "viewer/graph/core/view_state.h"
#include "viewer/graph/ui/graph_colors.h"

namespace rad::viewer::graph {

class GraphWidget : public QWidget {
  Q_OBJECT
 public:
  explicit GraphWidget(QWidget* parent = nullptr);

  // The series and view to show; null draws nothing. The box writes cursorX only.
  void setSeries(const measurement::DecodedSeries* series, ViewState* view);
  // While pending the area is plain silver.
  void setPending(bool pending);
  bool pending() const { return pending_; }
  // Read at every paint; the defaults until set.
  void setColorSource(std::function<GraphColors()> source);

  // Paint the whole graph again (and drop the zoom marks); call it whenever the series'
  // contents change.
  void invalidateGraph();
  // Moves the cursor line to the view's cursorIndex: only the old and new columns repaint.
  void moveCursorMark();
  // The red mark of a zoom click, kept until the graph is invalidated.
  void addZoomMark(int x, int y);

  int cursorX() const { return cursorX_; }
  // Paints that rendered the whole box (a cursor move renders only its columns).
  int renderCount() const { return renders_; }

 signals:
  void pressed(int x, int y);  // any mouse button, in box pixels
  void resized(int width, int height);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool showsGraph() const;
  GraphColors colors() const;
  int cursorXOfView() const;
  void updateOpacity();
  QRect cursorColumn(int x) const { return QRect(x, 0, 1, height()); }

  const measurement::DecodedSeries* series_ = nullptr;
  ViewState* view_ = nullptr;
  bool pending_ = false;
  std::function<GraphColors()> colorSource_;
  GraphColors renderedColors_ = GraphColors::defaults();  // of the last full paint
  int cursorX_ = -1;
  bool cursorShown_ = false;
  QVector<QPoint> zoomMarks_;
  int renders_ = 0;
  // The step line of the zoom shown, so that a paint costs columns, not measurements.
  ColumnSummary summary_;
};

}  // namespace rad::viewer::graph
