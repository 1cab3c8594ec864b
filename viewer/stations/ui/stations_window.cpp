/*
 * Shows the station table and keeps it fresh, with at most one archive read running at a time.
 * Showing the window, the timer, F5 and the button all lead to refresh, which starts a thread on
 * copies of the archive name and the input. The thread's finished signal brings control back to
 * the window's own thread in readFinished, which hands the new rows to the model or, on an error,
 * leaves the old ones standing. A non-null reader_ marks a running read, and shownAt_ dates the
 * rows on screen.
 */
#include "viewer/stations/ui/stations_window.h"

#include <QAction>
#include <QBrush>
#include <QColor>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "viewer/stations/text/stations_text.h"

namespace rad::viewer::stations {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }
QColor qcolor(Rgb c) { return QColor(c.r, c.g, c.b); }

// The widest the reasons column may be, in average characters of the window's font.
constexpr int kReasonsChars = 46;

}  // namespace

// Sorting inside the reset means the view never sees the new rows in the wrong order. With
// sortColumn_ at -1 they stay as they were given.
void StationTableModel::setTable(StationTable table) {
  beginResetModel();
  table_ = std::move(table);
  if (sortColumn_ >= 0) sortRows(table_, sortColumn_, ascending_);
  endResetModel();
}

// A valid parent is a cell, and cells of a flat table have no children; Qt expects 0 for them.
int StationTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(table_.rows.size());
}

int StationTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(table_.columns.size());
}

// Rows are looked up by the column's index, so each row must hold a cell for every column. The
// tooltip repeats the cell's text because the fixed row height and the capped reasons column can
// cut it short.
QVariant StationTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
  const StationRow& row = table_.rows[static_cast<std::size_t>(index.row())];
  const auto column = static_cast<std::size_t>(index.column());
  switch (role) {
    case Qt::DisplayRole: return qs(row.cells[column].text);
    case Qt::ToolTipRole: return qs(row.cells[column].text);
    case Qt::BackgroundRole: return QBrush(qcolor(stateColors(row.state).background));
    case Qt::ForegroundRole: return QBrush(qcolor(stateColors(row.state).text));
    case Qt::TextAlignmentRole:
      return table_.columns[column].numeric ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                            : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    default: return {};
  }
}

QVariant StationTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
  if (role == Qt::DisplayRole) return qs(table_.columns[static_cast<std::size_t>(section)].title);
  return {};
}

// The column and direction are kept so that setTable can apply them to later reads. A column of
// -1, which the header uses for no indicator, changes nothing.
void StationTableModel::sort(int column, Qt::SortOrder order) {
  if (column < 0 || column >= columnCount()) return;
  sortColumn_ = column;
  ascending_ = order == Qt::AscendingOrder;
  emit layoutAboutToBeChanged();
  sortRows(table_, column, ascending_);
  emit layoutChanged();
}

// Both functions are called later without a check, input at each read and openHistory on a double
// click, so neither may be empty.
StationsWindow::StationsWindow(std::function<void(uint16_t)> openHistory,
                               std::function<rad::stations::StatusInput()> input, QWidget* parent)
    : QWidget(parent, Qt::Window), openHistory_(std::move(openHistory)), input_(std::move(input)) {
  setObjectName("stationsWindow");
  setWindowTitle(qs(kStationsTitle));
  auto* layout = new QVBoxLayout(this);
  view_ = new QTableView(this);
  view_->setObjectName("stationsTable");
  view_->setModel(&model_);
  view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  view_->setSelectionMode(QAbstractItemView::SingleSelection);
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_->setAlternatingRowColors(false);  // the state's colour is the row's
  view_->setWordWrap(true);
  view_->verticalHeader()->hide();
  // Two lines a row: a mean over its verdicts, the reasons wrapped; twenty instruments
  // at a glance.
  view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // With a line spacing of 16 pixels a row is 2 * 16 + 6 = 38 pixels high.
  view_->verticalHeader()->setDefaultSectionSize(2 * view_->fontMetrics().lineSpacing() + 6);
  view_->horizontalHeader()->setSortIndicatorShown(true);
  // Section -1 shows no arrow. It is set before the signal is connected, so it starts no sort.
  view_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  view_->horizontalHeader()->setSectionsClickable(true);
  view_->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
  // A header click sorts; the core keeps worst first until then.
  connect(view_->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
          [this](int column, Qt::SortOrder order) { model_.sort(column, order); });
  connect(view_, &QTableView::doubleClicked, this, &StationsWindow::rowActivated);
  layout->addWidget(view_, 1);

  auto* foot = new QHBoxLayout;
  status_ = new QLabel(this);
  status_->setObjectName("stationsStatus");
  status_->setWordWrap(true);
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  foot->addWidget(status_, 1);
  refreshButton_ = new QPushButton(qs(kRefreshWord), this);
  refreshButton_->setObjectName("stationsRefreshButton");
  refreshButton_->setToolTip(QStringLiteral("F5"));
  connect(refreshButton_, &QPushButton::clicked, this, &StationsWindow::refresh);
  foot->addWidget(refreshButton_);
  layout->addLayout(foot);

  // The window context lets F5 work whichever child has the focus; the shortcut takes effect once
  // addAction has tied the action to the window.
  auto* f5 = new QAction(this);
  f5->setShortcut(QKeySequence(Qt::Key_F5));
  f5->setShortcutContext(Qt::WindowShortcut);
  connect(f5, &QAction::triggered, this, &StationsWindow::refresh);
  addAction(f5);

  timer_ = new QTimer(this);
  timer_->setObjectName("stationsRefreshTimer");
  timer_->setInterval(kRefreshIntervalMs);
  connect(timer_, &QTimer::timeout, this, &StationsWindow::refresh);
  resize(1180, 560);
}

StationsWindow::~StationsWindow() {
  // The reader holds only its own copies; it ends within the archive's timeouts.
  if (reader_) reader_->wait();
}

// Reads at once instead of waiting out the first interval of three minutes.
void StationsWindow::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  timer_->start();
  refresh();
}

// This stops further timed reads; one already running goes on, and readFinished still fills the
// hidden table.
void StationsWindow::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  timer_->stop();
}

QString StationsWindow::statusText() const { return status_->text(); }

void StationsWindow::refresh() {
  if (reader_) return;  // the running read brings what this one would
  refreshButton_->setEnabled(false);
  status_->setStyleSheet({});
  status_->setText(qs(kRefreshingWord));
  setCursor(Qt::BusyCursor);
  // The thread's function and result_ share ownership of the result, so the thread can write it
  // without touching the window.
  auto result = std::make_shared<StationRead>();
  result_ = result;
  const std::string name = archive_;
  // Called here, on the window's thread, so the callback need not be fit for use from the reader.
  const rad::stations::StatusInput input = input_();
  reader_ = QThread::create([result, name, input] { *result = readStations(name, input); });
  // Connected before start, so even a very short read cannot finish unnoticed. The window lives in
  // another thread than the one emitting, so the call is queued to it.
  connect(reader_, &QThread::finished, this, &StationsWindow::readFinished);
  reader_->start();
}

void StationsWindow::readFinished() {
  reader_->deleteLater();
  // Cleared on failure as well as success, or refresh would return early from then on.
  reader_ = nullptr;
  // The reader has ended by now, so the result can be used without a lock.
  const std::shared_ptr<StationRead> r = std::move(result_);
  unsetCursor();
  refreshButton_->setEnabled(true);
  // The rows and shownAt_ stay as they were, and the message can say how old the table is.
  if (!r->error.empty()) {
    status_->setStyleSheet(QStringLiteral("color: #a00000"));
    status_->setText(qs(failedText(r->error, shownAt_)));
    return;
  }
  // Taken before shownAt_ is overwritten. The window is fitted after the first successful read
  // alone, so a size the user chooses later is kept.
  const bool first = shownAt_ == 0;
  shownAt_ = r->readAt;
  model_.setTable(std::move(r->table));
  const StationTable& t = model_.table();
  // A column with nothing in it is hidden, but a table without rows keeps them all, or no header
  // would be left. This is decided anew after each read, so a column can come back.
  for (int c = 0; c < model_.columnCount(); ++c) view_->setColumnHidden(c, !t.rows.empty() && columnEmpty(t, c));
  view_->resizeColumnsToContents();
  // The reasons wrap in a column of their own width (the whole text in the tooltip).
  const int reasons = static_cast<int>(ColumnId::Reasons);
  // The limit only narrows: at 7 pixels a character it is 46 * 7 = 322, so a width of 900 becomes
  // 322 and one of 200 stays. The enum's value serves as the column's index, so the table must
  // keep the enum's order.
  view_->setColumnWidth(reasons,
                        std::min(view_->columnWidth(reasons), kReasonsChars * fontMetrics().averageCharWidth()));
  status_->setText(qs(readText(r->where, r->readAt, t.rows.size())));
  if (first) fitToTable();
}

void StationsWindow::fitToTable() {
  // Every row and column when the screen has the room, else as much as it has.
  int width = 2 * view_->frameWidth() + view_->verticalScrollBar()->sizeHint().width();
  for (int c = 0; c < model_.columnCount(); ++c)
    if (!view_->isColumnHidden(c)) width += view_->columnWidth(c);
  // Leaves room for at least five rows, so a nearly empty table does not shrink the window to a
  // strip.
  const int rows = std::max(model_.rowCount(), 5);
  int height = 2 * view_->frameWidth() + view_->horizontalHeader()->height() +
               rows * view_->verticalHeader()->defaultSectionSize() + view_->horizontalScrollBar()->sizeHint().height();
  const QMargins m = layout()->contentsMargins();
  width += m.left() + m.right();
  height += m.top() + m.bottom() + layout()->spacing() + refreshButton_->sizeHint().height();
  QSize want(width, height);
  const QScreen* s = screen();
  if (s) want = want.boundedTo(s->availableGeometry().size() - QSize(16, 48));  // room for a frame
  // The minimum size has the last word, even over the limit of the screen.
  resize(want.expandedTo(minimumSizeHint()));
  if (!s) return;
  // Grown, it stays on its screen.
  const QRect room = s->availableGeometry();
  // The frame is measured, not the contents, because move places a window by its frame's corner.
  QRect r = frameGeometry();
  // QRect's right edge is inclusive, hence the + 1: on a screen from 0 to 1919, a frame 1000 wide
  // may start at 920 at most. The outer max keeps the left edge visible when the frame is wider
  // than the screen.
  r.moveLeft(std::max(room.left(), std::min(r.left(), room.right() - r.width() + 1)));
  r.moveTop(std::max(room.top(), std::min(r.top(), room.bottom() - r.height() + 1)));
  move(r.topLeft());
}

// Sorting reorders the model's own rows, so the view's row number finds the instrument directly.
void StationsWindow::rowActivated(const QModelIndex& index) {
  if (!index.isValid() || index.row() >= model_.rowCount()) return;
  openHistory_(model_.table().rows[static_cast<std::size_t>(index.row())].instrument);
}

}  // namespace rad::viewer::stations
