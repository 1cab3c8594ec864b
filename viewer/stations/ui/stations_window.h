#pragma once
// «Сводка станций»: every instrument of the archive, one row each, coloured by its
// state. The rows, their order and colours are the core's (viewer/stations/core); the
// window reads the archive on a thread of its own, so a slow server never stops it,
// and only binds the table, the button and the timer to the core.
#include <QAbstractTableModel>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

#include "viewer/stations/core/station_table.h"

class QLabel;
class QPushButton;
class QTableView;
class QThread;
class QTimer;

namespace rad::viewer::stations {

// While the window is open it reads the archive again this often.
inline constexpr int kRefreshIntervalMs = 3 * 60 * 1000;

class StationTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  using QAbstractTableModel::QAbstractTableModel;
  // New rows, in the order last chosen by a header click (worst first until then).
  void setTable(StationTable table);
  const StationTable& table() const { return table_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  void sort(int column, Qt::SortOrder order) override;

 private:
  StationTable table_;
  int sortColumn_ = -1;  // none: the core's order
  bool ascending_ = true;
};

class StationsWindow : public QWidget {
  Q_OBJECT
 public:
  // `openHistory` shows one instrument's last 30 days in the main window; `input` gives
  // each read its moment and the levels the means are judged with.
  StationsWindow(std::function<void(uint16_t)> openHistory, std::function<rad::stations::StatusInput()> input,
                 QWidget* parent = nullptr);
  ~StationsWindow() override;

  // The archive to read: empty for the default one, as the archive dialog has it.
  void setArchive(const std::string& name) { archive_ = name; }
  const std::string& archive() const { return archive_; }
  // Reads the archive again unless a read is running; its rows come when it ends.
  void refresh();
  bool refreshing() const { return reader_ != nullptr; }

  StationTableModel& model() { return model_; }
  QTableView* view() const { return view_; }
  QTimer* refreshTimer() const { return timer_; }
  QString statusText() const;

 protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  void readFinished();
  void fitToTable();
  void rowActivated(const QModelIndex& index);

  std::function<void(uint16_t)> openHistory_;
  std::function<rad::stations::StatusInput()> input_;
  std::string archive_;
  StationTableModel model_;
  QTableView* view_ = nullptr;
  QPushButton* refreshButton_ = nullptr;
  QLabel* status_ = nullptr;
  QTimer* timer_ = nullptr;
  QThread* reader_ = nullptr;
  std::shared_ptr<StationRead> result_;  // written by the reader, taken once it ends
  int64_t shownAt_ = 0;                  // when the rows shown were read; 0: none yet
};

}  // namespace rad::viewer::stations
