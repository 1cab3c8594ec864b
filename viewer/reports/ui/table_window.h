#pragma once
// The measurement table window: one row per measurement of the decoded series.
#include <QTableView>
#include <QWidget>
#include <functional>

#include "measurement/decode.h"
#include "viewer/data/text/decode_text.h"

namespace rad::viewer::reports {

class MeasurementTableModel;
class GuardedSelectionModel;

class TableWindow : public QWidget {
  Q_OBJECT
 public:
  // Called before every change of the current cell (click, keyboard, setCurrentRow)
  // with the logical column and the measurement number; false refuses the move and
  // the grid keeps its current cell.
  using SelectHook = std::function<bool(int col, int measurement)>;

  explicit TableWindow(const viewer::data::MeasurementTable* table, QWidget* parent = nullptr);
  ~TableWindow() override;

  void setTable(const viewer::data::MeasurementTable* table);  // not owned; must outlive the window
  // Shows the table's rows again after it was refilled. The current cell stays where
  // it was (its row brought inside the new row count), without calling the hook.
  void refresh();
  void setSelectHook(SelectHook hook);

  // Makes measurement m the current row, in the current column. Calls the hook only
  // when the row changes; returns whether m is the current row afterwards.
  bool setCurrentRow(int measurement);
  int currentRow() const;     // measurement number of the current cell, 0 if none
  int currentColumn() const;  // logical column of the current cell, -1 if none

  QTableView* grid() const { return grid_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void placeCurrentSilently(int row, int col);
  // The time columns as designed, or as wide as dates with their year; the window
  // widens or narrows by what they gained or lost.
  void fitTimeColumns();

  const viewer::data::MeasurementTable* table_;
  QTableView* grid_;
  MeasurementTableModel* model_;
  GuardedSelectionModel* selection_;
  bool sized_ = false;
  int extraWidth_ = 0;  // what the time columns take beyond their designed widths
};

}  // namespace rad::viewer::reports
