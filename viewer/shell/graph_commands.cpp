// Graph commands: moving the cursor, zoom, grid, colours, presses on the graph and
// picks in the table.
#include <QAction>
#include <QLabel>

#include "viewer/graph/text/graph_text.h"
#include "viewer/graph/ui/color_dialog.h"
#include "viewer/graph/ui/graph_widget.h"
#include "viewer/reports/ui/table_window.h"
#include "viewer/shell/main_window.h"
#include "viewer/shell/window_texts.h"

namespace rad::viewer::shell {

int MainWindow::boxWidth() const { return graphWidget_->width(); }
int MainWindow::boxHeight() const { return graphWidget_->height(); }

// Both conditions matter: while seriesPending_ is set, a series still held in series_ does not
// count as shown, and an empty one never does. actOnKey relies on this before it calls the move
// commands.
bool MainWindow::seriesShown() const { return !seriesPending_ && series_->measCount > 0; }

// For changes to the picture itself, such as view, grid or colours. Steps that only move the
// cursor call moveCursorMark instead.
void MainWindow::repaintGraph() {
  graphWidget_->invalidateGraph();
  graphWidget_->update();
}

void MainWindow::moveCursorMark() { graphWidget_->moveCursorMark(); }

// None writes nothing, so whatever panel 1 holds stays there.
void MainWindow::showEdgeMessage(rad::viewer::graph::EdgeMessage m) {
  if (m != rad::viewer::graph::EdgeMessage::None)
    setStatus(1, QString::fromUtf8(rad::viewer::graph::edgeMessageText(m)));
}

void MainWindow::nextMeasurement() {
  // Blanked before the move, since showEdgeMessage leaves the panel alone when no edge is met and
  // an older message would otherwise remain.
  setStatus(1, QStringLiteral(" "));
  showEdgeMessage(rad::viewer::graph::moveNext(view_, *series_, boxWidth()));
  showCursorInfo();
  moveCursorMark();
}

void MainWindow::previousMeasurement() {
  setStatus(1, QStringLiteral(" "));
  showEdgeMessage(rad::viewer::graph::movePrevious(view_, *series_, boxWidth()));
  showCursorInfo();
  moveCursorMark();
}

void MainWindow::firstMeasurement() {
  setStatus(1, QStringLiteral(" "));
  rad::viewer::graph::moveFirst(view_, *series_, boxWidth());
  showCursorInfo();
  moveCursorMark();
}

void MainWindow::lastMeasurement() {
  rad::viewer::graph::moveLast(view_, *series_, boxWidth());
  showCursorInfo();
  moveCursorMark();
}

void MainWindow::zoomIn() {
  // Only arms the zoom and prompts for it; the corners arrive later as presses, which graphPressed
  // hands to pressOnGraph together with this view.
  view_.zoomState = rad::viewer::graph::kZoomArmed;
  setStatus(1, QString::fromUtf8(rad::viewer::graph::kZoomPromptText));
}

void MainWindow::showWholeSeries() {
  rad::viewer::graph::initialView(view_, *series_, boxWidth(), boxHeight());
  repaintGraph();
}

void MainWindow::toggleGrid() {
  // The grid flag is -1 for on and 0 for off, taken from the action's check mark rather than
  // flipped here, so the two agree.
  view_.gridOn = commands_.grid->isChecked() ? -1 : 0;
  repaintGraph();
}

void MainWindow::showColorDialog() {
  colorDialog_->show();
  colorDialog_->raise();
}

void MainWindow::graphPressed(int x, int y) {
  if (seriesPending_ || series_->measCount == 0) return;
  setStatus(1, QStringLiteral(" "));
  // The outcome decides how much is redrawn: a picked cursor moves just the mark, a first corner
  // adds a zoom mark, and a completed zoom repaints the whole graph.
  switch (rad::viewer::graph::pressOnGraph(view_, *series_, x, boxWidth(), boxHeight())) {
    case rad::viewer::graph::PressOutcome::Ignored: break;
    case rad::viewer::graph::PressOutcome::CursorPicked:
      showCursorInfo();
      moveCursorMark();
      break;
    case rad::viewer::graph::PressOutcome::ZoomFirstCorner: graphWidget_->addZoomMark(x, y); break;
    case rad::viewer::graph::PressOutcome::Zoomed:
      graphWidget_->addZoomMark(x, y);
      showCursorInfo();
      repaintGraph();
      break;
  }
}

void MainWindow::resizing() {
  // series_ exists from construction, so a resize before a file is opened finds zero measurements
  // and stops here.
  if (series_->measCount == 0) return;
  rad::viewer::graph::resizeView(view_, *series_, boxWidth(), boxHeight());
  repaintGraph();
}

void MainWindow::showCursorInfo() {
  const int c = view_.cursorIndex;
  // Row 0 is not a measurement. With rowCount() of 11, cursors 1 to 10 pass, while 0 and 11 leave
  // labels and table as they were.
  if (c < 1 || c >= table_.rowCount()) return;
  measurementNumberLabel_->setText(QString::number(c));
  // The grid follows the cursor; its selection handling sees the same cursor.
  tableWindow_->setCurrentRow(c);
  // Called directly, so the labels do not depend on the table's select hook reaching
  // tableCellSelected.
  showMeasurementLabels(c);
}

void MainWindow::showMeasurementLabels(int n) {
  measurementNumberLabel_->setText(QString::number(n));
  // The column comes first, then the row. The two times are read through shownCell, the other
  // values through cell.
  activityLabel_->setText(toQString(table_.cell(3, n)));
  startTimeLabel_->setText(toQString(table_.shownCell(1, n)));
  endTimeLabel_->setText(toQString(table_.shownCell(2, n)));
  exposureLabel_->setText(toQString(table_.cell(4, n)));
  showHistorySource(n);
}

bool MainWindow::tableCellSelected(int, int row) {
  // Row i is measurement i, whatever order the columns are shown in.
  const rad::viewer::graph::EdgeMessage edge = rad::viewer::graph::pickMeasurement(view_, row);
  // A refused row returns false with the reason in panel 1; the labels and the cursor mark keep
  // the previous measurement.
  if (edge != rad::viewer::graph::EdgeMessage::None) {
    setStatus(1, QString::fromUtf8(rad::viewer::graph::edgeMessageText(edge)));
    return false;
  }
  setStatus(1, QStringLiteral(" "));
  showMeasurementLabels(row);
  moveCursorMark();
  return true;
}

}  // namespace rad::viewer::shell
