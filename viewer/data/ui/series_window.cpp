#include "viewer/data/ui/series_window.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QShowEvent>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace rad::viewer::data {

SeriesWindow::SeriesWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("SeriesWindow");
  setWindowTitle(QStringLiteral("Выбор серии"));
  QFont f(QStringLiteral("MS Sans Serif"));
  f.setPixelSize(11);
  setFont(f);

  seriesList_ = new QTableWidget(0, 5, this);
  seriesList_->setObjectName("seriesList");
  seriesList_->setHorizontalHeaderLabels({QStringLiteral("# п/п"), QStringLiteral("# серии"),
                                          QStringLiteral("Начало измерений"), QStringLiteral("Конец измерений"),
                                          QStringLiteral("Активность")});
  // The designed widths, widened where a face other than the designed one needs
  // more room: a cell's longest text is «не определено», and no text is ever cut.
  int widths[] = {40, 60, 110, 110, 75};
  const int cellMargins =
      2 * (seriesList_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, seriesList_) + 1) + 1;
  const int undefinedWidth =
      QFontMetrics(font()).horizontalAdvance(QString::fromUtf8(rad::viewer::data::kUndefinedText)) + cellMargins;
  for (int c = 0; c < 5; ++c) {
    if (c >= 2) widths[c] = std::max(widths[c], undefinedWidth);
    widths[c] = std::max(widths[c], seriesList_->horizontalHeader()->sectionSizeHint(c));
    seriesList_->setColumnWidth(c, widths[c]);
  }
  seriesList_->verticalHeader()->hide();
  seriesList_->verticalHeader()->setDefaultSectionSize(18);
  seriesList_->setShowGrid(true);
  seriesList_->setSelectionBehavior(QAbstractItemView::SelectRows);
  seriesList_->setSelectionMode(QAbstractItemView::SingleSelection);
  seriesList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  seriesList_->horizontalHeader()->setHighlightSections(false);
  connect(seriesList_, &QTableWidget::cellDoubleClicked, this, [this](int, int) { rowDoubleClicked(); });
  seriesList_->installEventFilter(this);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(seriesList_);
  resize(widths[0] + widths[1] + widths[2] + widths[3] + widths[4] + 24, 220);
}

void SeriesWindow::clearRows() { seriesList_->setRowCount(0); }

void SeriesWindow::addRow(const rad::viewer::data::SeriesRow& row) {
  const int r = seriesList_->rowCount();
  seriesList_->insertRow(r);
  for (int c = 0; c < 5; ++c) {
    auto* item = new QTableWidgetItem(QString::fromStdString(row[static_cast<std::size_t>(c)]));
    if (c < 2 || c == 4) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    seriesList_->setItem(r, c, item);
  }
  // A fresh list starts on its first row, so the keyboard alone can pick a series.
  if (r == 0) seriesList_->selectRow(0);
}

int SeriesWindow::rowCount() const { return seriesList_->rowCount(); }

void SeriesWindow::rowDoubleClicked() {
  const QList<QTableWidgetItem*> selected = seriesList_->selectedItems();
  if (selected.isEmpty()) return;
  QTableWidgetItem* first = seriesList_->item(selected.first()->row(), 0);
  bool ok = false;
  const int k = first ? first->text().toInt(&ok) : 0;
  if (ok) emit picked(k);
}

bool SeriesWindow::eventFilter(QObject* watched, QEvent* event) {
  // Enter (either key) on the selected row acts as the double-click; Esc closes.
  if (watched == seriesList_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      rowDoubleClicked();
      return true;
    }
    if (key == Qt::Key_Escape) {  // leaves the list as the close box does
      close();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void SeriesWindow::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (e->spontaneous()) return;
  if (seriesList_->rowCount() > 0) seriesList_->selectRow(0);
  seriesList_->setFocus();
  emit shown();
}

void SeriesWindow::closeEvent(QCloseEvent* e) {
  emit closed();
  e->accept();  // hidden, never destroyed: the list keeps its rows
}

}  // namespace rad::viewer::data
