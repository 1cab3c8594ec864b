/*
 * Shows the series of a file as a five-column table in its own window and reports the user's
 * choice through optional callbacks. The owner fills the table with clearRows and addRow; a
 * double-click or Enter then reads the selected row and passes on the number in its first column.
 * Showing the window selects the first row and focuses the table, and closing only hides it, so
 * the rows are still there next time.
 */
#include "tabser.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <algorithm>
#include <QKeyEvent>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

// The font is set before the widths are computed, because they are measured with it.
TFormSer::TFormSer(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("TFormSer");
  setWindowTitle(QStringLiteral("Выбор серии"));
  QFont f(QStringLiteral("MS Sans Serif"));
  f.setPixelSize(11);
  setFont(f);

  LVser_ = new QTableWidget(0, 5, this);
  LVser_->setObjectName("LVser");
  LVser_->setHorizontalHeaderLabels({QStringLiteral("# п/п"), QStringLiteral("# серии"),
                                     QStringLiteral("Начало измерений"), QStringLiteral("Конец измерений"),
                                     QStringLiteral("Активность")});
  // The designed widths, widened where a face other than the designed one needs
  // more room: a cell's longest text is «не определено», and no text is ever cut.
  int widths[] = {40, 60, 110, 110, 75};
  // Room for the style's margin plus one pixel on both sides of the text, and one pixel more: a
  // style margin of 2 gives 2 * 3 + 1 = 7.
  const int cellMargins = 2 * (LVser_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, LVser_) + 1) + 1;
  const int undefinedWidth = QFontMetrics(font()).horizontalAdvance(QString::fromUtf8(rad::kUndefinedText)) + cellMargins;
  for (int c = 0; c < 5; ++c) {
    // Only the two time columns and the activity can hold the undefined text; the two number
    // columns keep their narrower width.
    if (c >= 2) widths[c] = std::max(widths[c], undefinedWidth);
    widths[c] = std::max(widths[c], LVser_->horizontalHeader()->sectionSizeHint(c));
    LVser_->setColumnWidth(c, widths[c]);
  }
  LVser_->verticalHeader()->hide();
  LVser_->verticalHeader()->setDefaultSectionSize(18);
  LVser_->setShowGrid(true);
  LVser_->setSelectionBehavior(QAbstractItemView::SelectRows);
  LVser_->setSelectionMode(QAbstractItemView::SingleSelection);
  LVser_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  LVser_->horizontalHeader()->setHighlightSections(false);
  // The clicked cell is ignored: the handler goes by the selection, so that the mouse and Enter
  // share one path.
  connect(LVser_, &QTableWidget::cellDoubleClicked, this, [this](int, int) { LVserDblClick(); });
  // Keys go to the focused table and not to this window, so they have to be caught on their way
  // there.
  LVser_->installEventFilter(this);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(LVser_);
  resize(widths[0] + widths[1] + widths[2] + widths[3] + widths[4] + 24, 220);
}

// Deletes the rows with their items; the column headers and widths stay.
void TFormSer::clearRows() { LVser_->setRowCount(0); }

void TFormSer::addRow(const rad::SeriesRow& row) {
  const int r = LVser_->rowCount();
  LVser_->insertRow(r);
  for (int c = 0; c < 5; ++c) {
    auto* item = new QTableWidgetItem(QString::fromStdString(row[static_cast<std::size_t>(c)]));
    // Numbers are aligned right, the two time columns keep the default alignment.
    if (c < 2 || c == 4) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The table takes ownership of the item.
    LVser_->setItem(r, c, item);
  }
  // A fresh list starts on its first row, so the keyboard alone can pick a series.
  if (r == 0) LVser_->selectRow(0);
}

int TFormSer::rowCount() const { return LVser_->rowCount(); }

// Reports the number written in column 0, not the row's index. With no selection, no item or a
// text that is not a number, nothing is reported.
void TFormSer::LVserDblClick() {
  const QList<QTableWidgetItem*> selected = LVser_->selectedItems();
  if (selected.isEmpty()) return;
  QTableWidgetItem* first = LVser_->item(selected.first()->row(), 0);
  bool ok = false;
  const int k = first ? first->text().toInt(&ok) : 0;
  if (ok && onPick) onPick(k);
}

bool TFormSer::eventFilter(QObject* watched, QEvent* event) {
  // Enter (either key) on the selected row acts as the double-click.
  if (watched == LVser_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      LVserDblClick();
      // True keeps the key from the table, which would otherwise handle it too.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TFormSer::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Spontaneous events come from the window system, for example on restoring a minimised window;
  // the user's selection must survive them.
  if (e->spontaneous()) return;
  if (LVser_->rowCount() > 0) LVser_->selectRow(0);
  LVser_->setFocus();
  // Comes last, so the callback finds the row selected and the focus set.
  if (onShow) onShow();
}

void TFormSer::closeEvent(QCloseEvent* e) {
  if (onClose) onClose();
  e->accept();  // hidden, never destroyed: the list keeps its rows
}
