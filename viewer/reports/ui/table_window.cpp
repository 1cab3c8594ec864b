/*
 * Shows a measurement table in a grid that has one selected cell, the current one, and lets a hook
 * refuse each move of it. Clicks, keys and setCurrentRow all pass through the selection model's
 * setCurrentIndex, where the hook is asked. Refilling or replacing the table notes the cell,
 * updates the model, fits the time columns and puts the cell back without asking. The width those
 * columns gain is kept, so that the first show can add it to the outer size.
 */
#include "viewer/reports/ui/table_window.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

#include "viewer/data/text/decode_text.h"
#include "viewer/data/text/time_text.h"
#include "viewer/reports/ui/measurement_table_model.h"

namespace rad::viewer::reports {

namespace {
// They add up to 414 of the window's 440; what is left serves the vertical scroll bar and the
// frame, since the horizontal bar is switched off.
constexpr int kColumnWidths[viewer::data::MeasurementTable::kColumns] = {40, 97, 97, 90, 90};
constexpr int kCellPadding = 10;  // a cell's margins and grid line beside its text
}  // namespace

// Asks the hook before the current cell moves, and keeps the selection to the one
// current cell whatever the view asks for.
class GuardedSelectionModel : public QItemSelectionModel {
 public:
  using QItemSelectionModel::QItemSelectionModel;
  TableWindow::SelectHook hook;
  // True only during the move in placeCurrentSilently; left on, it would let user moves past the
  // hook.
  bool silent = false;

  void setCurrentIndex(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override {
    // The hook counts measurements from 1, so model row 0 is passed as 1. An invalid index, or the
    // cell that is already current, goes through unasked.
    if (!silent && index.isValid() && index != currentIndex() && hook && !hook(index.column(), index.row() + 1)) return;
    QItemSelectionModel::setCurrentIndex(index, command);
    const QModelIndex cur = currentIndex();
    // A view may move the current cell with a command that selects nothing; this keeps current and
    // selected the same.
    if (cur.isValid() && !isSelected(cur)) QItemSelectionModel::select(cur, ClearAndSelect);
  }

  // After a refused click the view still asks to select the clicked cell. Replacing any request
  // with the current cell keeps the highlight where the hook left it.
  void select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) override {
    const QModelIndex cur = currentIndex();
    if (cur.isValid())
      QItemSelectionModel::select(QItemSelection(cur, cur), ClearAndSelect);
    else
      QItemSelectionModel::select(selection, command);
  }
  using QItemSelectionModel::select;
};

TableWindow::TableWindow(const viewer::data::MeasurementTable* table, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), table_(table) {
  // No caption; an empty title would make the desktop show the program's name instead.
  setWindowTitle(QStringLiteral(" "));
  setFont(QFont(QStringLiteral("MS Sans Serif"), 8, QFont::Bold));

  grid_ = new QTableView(this);
  grid_->setObjectName(QStringLiteral("measurementGrid"));
  model_ = new MeasurementTableModel(table, this);
  grid_->setModel(model_);
  selection_ = new GuardedSelectionModel(model_, this);
  QItemSelectionModel* old = grid_->selectionModel();
  grid_->setSelectionModel(selection_);
  // setSelectionModel does not delete the model it replaces, here the one setModel created.
  delete old;

  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->setSelectionBehavior(QAbstractItemView::SelectItems);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  grid_->setShowGrid(true);
  grid_->setWordWrap(false);
  grid_->verticalHeader()->hide();
  grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 6);
  QHeaderView* header = grid_->horizontalHeader();
  header->setSectionsMovable(true);
  header->setSectionsClickable(false);  // the caption row selects nothing
  header->setSectionResizeMode(QHeaderView::Interactive);
  header->setStretchLastSection(false);
  header->setHighlightSections(false);
  for (int c = 0; c < viewer::data::MeasurementTable::kColumns; ++c) grid_->setColumnWidth(c, kColumnWidths[c]);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(grid_);
  resize(440, 178);
  placeCurrentSilently(0, 0);
}

TableWindow::~TableWindow() = default;

void TableWindow::setTable(const viewer::data::MeasurementTable* table) {
  // Read before the model changes, as the change may drop the current cell. Without one both are
  // -1, which std::max below turns into 0.
  const int row = selection_->currentIndex().row();
  const int col = selection_->currentIndex().column();
  table_ = table;
  model_->setTable(table);
  fitTimeColumns();
  placeCurrentSilently(std::max(row, 0), std::max(col, 0));
}

void TableWindow::refresh() {
  const int row = selection_->currentIndex().row();
  const int col = selection_->currentIndex().column();
  model_->refresh();
  fitTimeColumns();
  placeCurrentSilently(std::max(row, 0), std::max(col, 0));
}

// Takes the widest of twelve sample dates, one for each month, and never less than the designed
// width.
void TableWindow::fitTimeColumns() {
  int wanted = kColumnWidths[1];
  if (table_ && table_->datesWithYear()) {
    const QFontMetrics fm(grid_->font());
    for (uint8_t month = 1; month <= 12; ++month)
      wanted = std::max(
          wanted,
          fm.horizontalAdvance(QString::fromStdString(viewer::data::formatRecordTime({month, 28, 23, 58, 58}, 2088))) +
              kCellPadding);
  }
  // Counted from the present width, so a repeated call gains 0 and stops. Going from 97 to 120
  // gains 2 * 23 = 46, and the window and extraWidth_ grow by 46; going back takes the same 46
  // off.
  const int gained = 2 * (wanted - grid_->columnWidth(1));
  if (gained == 0) return;
  grid_->setColumnWidth(1, wanted);
  grid_->setColumnWidth(2, wanted);
  extraWidth_ += gained;
  resize(width() + gained, height());
}

// A row past the end becomes the last one: row 9 of a table with 4 rows gives row 3. An empty
// table has no cell to place.
void TableWindow::placeCurrentSilently(int row, int col) {
  const int rows = model_->rowCount();
  if (rows == 0) return;
  selection_->silent = true;
  selection_->setCurrentIndex(model_->index(std::min(row, rows - 1), col), QItemSelectionModel::ClearAndSelect);
  selection_->silent = false;
}

void TableWindow::setSelectHook(SelectHook hook) { selection_->hook = std::move(hook); }

bool TableWindow::setCurrentRow(int measurement) {
  if (measurement < 1 || measurement > model_->rowCount()) return false;
  const QModelIndex cur = selection_->currentIndex();
  if (cur.isValid() && cur.row() == measurement - 1) return true;
  const int col = cur.isValid() ? cur.column() : 0;
  selection_->setCurrentIndex(model_->index(measurement - 1, col), QItemSelectionModel::ClearAndSelect);
  // setCurrentIndex returns nothing, so a refusal by the hook shows only in the row read back.
  return currentRow() == measurement;
}

int TableWindow::currentRow() const {
  const QModelIndex cur = selection_->currentIndex();
  return cur.isValid() ? cur.row() + 1 : 0;
}

int TableWindow::currentColumn() const {
  const QModelIndex cur = selection_->currentIndex();
  return cur.isValid() ? cur.column() : -1;
}

void TableWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // 440 x 178 is the outer size, frame included, once the frame is known.
  if (!sized_ && windowHandle()) {
    // Done once, so that a later show keeps the size the user gave the window.
    sized_ = true;
    const QMargins m = windowHandle()->frameMargins();
    // resize() sets the inner size, so the frame is taken off: margins of 4 at the left, right and
    // bottom and 30 at the top give 432 x 144 when extraWidth_ is 0.
    resize(440 + extraWidth_ - m.left() - m.right(), 178 - m.top() - m.bottom());
  }
}

}  // namespace rad::viewer::reports
