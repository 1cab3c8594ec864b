// Graph commands: moving the cursor, zoom, grid, colours, presses on the graph and
// picks in the table.
#include <QLabel>
#include <QToolButton>

#include "color_dialog.h"
#include "form_table.h"
#include "main_window.h"
#include "paint_box.h"
#include "window_texts.h"

int TForm1::boxWidth() const { return PaintBox_->width(); }
int TForm1::boxHeight() const { return PaintBox_->height(); }

bool TForm1::seriesShown() const { return !SeriesPending_ && series_->MeasCount > 0; }

void TForm1::repaintGraph() {
  PaintBox_->invalidateGraph();
  PaintBox_->update();
}

void TForm1::MoveCursorMark() { PaintBox_->moveCursorMark(); }

void TForm1::showEdgeMessage(rad::EdgeMessage m) {
  if (m != rad::EdgeMessage::None) setStatus(1, QString::fromUtf8(rad::EdgeMessageText(m)));
}

void TForm1::SBToRightClick() {
  setStatus(1, QStringLiteral(" "));
  showEdgeMessage(rad::MoveNext(view_, *series_, boxWidth()));
  ShowCursorInfo();
  MoveCursorMark();
}

void TForm1::SBToLeftClick() {
  setStatus(1, QStringLiteral(" "));
  showEdgeMessage(rad::MovePrevious(view_, *series_, boxWidth()));
  ShowCursorInfo();
  MoveCursorMark();
}

void TForm1::SBToHomeClick() {
  setStatus(1, QStringLiteral(" "));
  rad::MoveFirst(view_, *series_, boxWidth());
  ShowCursorInfo();
  MoveCursorMark();
}

void TForm1::SBToEndClick() {
  rad::MoveLast(view_, *series_, boxWidth());
  ShowCursorInfo();
  MoveCursorMark();
}

void TForm1::SBMasGSClick() {
  view_.ZoomState = rad::kZoomArmed;
  setStatus(1, QString::fromUtf8(rad::kZoomPromptText));
}

void TForm1::SBMasGAClick() {
  rad::InitialView(view_, *series_, boxWidth(), boxHeight());
  repaintGraph();
}

void TForm1::SBSetkaClick() {
  view_.GridOn = findChild<QToolButton*>("SBSetka")->isChecked() ? -1 : 0;
  repaintGraph();
}

void TForm1::SBColorClick() {
  colorDialog_->show();
  colorDialog_->raise();
}

void TForm1::GetPos(int x, int y) {
  if (SeriesPending_ || series_->MeasCount == 0) return;
  setStatus(1, QStringLiteral(" "));
  switch (rad::PressOnGraph(view_, *series_, x, boxWidth(), boxHeight())) {
    case rad::PressOutcome::Ignored:
      break;
    case rad::PressOutcome::CursorPicked:
      ShowCursorInfo();
      MoveCursorMark();
      break;
    case rad::PressOutcome::ZoomFirstCorner:
      PaintBox_->addZoomMark(x, y);
      break;
    case rad::PressOutcome::Zoomed:
      PaintBox_->addZoomMark(x, y);
      ShowCursorInfo();
      repaintGraph();
      break;
  }
}

void TForm1::resizing() {
  if (series_->MeasCount == 0) return;
  rad::ResizeView(view_, *series_, boxWidth(), boxHeight());
  repaintGraph();
}

void TForm1::ShowCursorInfo() {
  const int c = view_.CursorIndex;
  if (c < 1 || c >= table_.rowCount()) return;
  NIsm_->setText(QString::number(c));
  // The grid follows the cursor; its selection handling sees the same cursor.
  formTable_->setCurrentRow(c);
  lblActiv_->setText(Q(table_.cell(3, c)));
  TimBeg_->setText(Q(table_.cell(1, c)));
  TimEnd_->setText(Q(table_.cell(2, c)));
  TimIsm_->setText(Q(table_.cell(4, c)));
}

bool TForm1::SGTableSelectCell(int, int row) {
  setStatus(1, QStringLiteral(" "));
  const int n = row;  // row i is measurement i, whatever order the columns are shown in
  const int last = rad::LastVisible(view_);
  if (n < view_.FirstVisible) {
    view_.CursorIndex = view_.FirstVisible;
    setStatus(1, QString::fromUtf8(rad::kFirstInRegionText));
    return false;
  }
  if (n > last) {
    view_.CursorIndex = static_cast<uint16_t>(last);
    setStatus(1, QString::fromUtf8(rad::kLastInRegionText));
    return false;
  }
  view_.CursorIndex = static_cast<uint16_t>(n);
  NIsm_->setText(QString::number(n));
  lblActiv_->setText(Q(table_.cell(3, n)));
  TimBeg_->setText(Q(table_.cell(1, n)));
  TimEnd_->setText(Q(table_.cell(2, n)));
  TimIsm_->setText(Q(table_.cell(4, n)));
  MoveCursorMark();
  return true;
}
