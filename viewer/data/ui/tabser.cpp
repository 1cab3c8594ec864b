#include "tabser.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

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
  const int widths[] = {40, 60, 110, 110, 75};
  for (int c = 0; c < 5; ++c) LVser_->setColumnWidth(c, widths[c]);
  LVser_->verticalHeader()->hide();
  LVser_->verticalHeader()->setDefaultSectionSize(18);
  LVser_->setShowGrid(true);
  LVser_->setSelectionBehavior(QAbstractItemView::SelectRows);
  LVser_->setSelectionMode(QAbstractItemView::SingleSelection);
  LVser_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  LVser_->horizontalHeader()->setHighlightSections(false);
  connect(LVser_, &QTableWidget::cellDoubleClicked, this, [this](int, int) { LVserDblClick(); });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(LVser_);
  resize(40 + 60 + 110 + 110 + 75 + 24, 220);
}

void TFormSer::clearRows() { LVser_->setRowCount(0); }

void TFormSer::addRow(const rad::SeriesRow& row) {
  const int r = LVser_->rowCount();
  LVser_->insertRow(r);
  for (int c = 0; c < 5; ++c) {
    auto* item = new QTableWidgetItem(QString::fromStdString(row[static_cast<std::size_t>(c)]));
    if (c < 2 || c == 4) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LVser_->setItem(r, c, item);
  }
}

int TFormSer::rowCount() const { return LVser_->rowCount(); }

void TFormSer::LVserDblClick() {
  const QList<QTableWidgetItem*> selected = LVser_->selectedItems();
  if (selected.isEmpty()) return;
  QTableWidgetItem* first = LVser_->item(selected.first()->row(), 0);
  bool ok = false;
  const int k = first ? first->text().toInt(&ok) : 0;
  if (ok && onPick) onPick(k);
}

void TFormSer::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (!e->spontaneous() && onShow) onShow();
}

void TFormSer::closeEvent(QCloseEvent* e) {
  if (onClose) onClose();
  e->accept();  // hidden, never destroyed: the list keeps its rows
}
