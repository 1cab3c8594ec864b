#pragma once
// The series window: lists the blocks of the open file and hands a double-clicked
// one to the main window. It never changes its rows by itself.
#include <QWidget>

#include "viewer/data/text/series_list.h"

class QTableWidget;

namespace rad::viewer::data {

class SeriesWindow : public QWidget {
  Q_OBJECT
 public:
  explicit SeriesWindow(QWidget* parent = nullptr);

  void clearRows();
  void addRow(const rad::viewer::data::SeriesRow& row);
  int rowCount() const;
  QTableWidget* list() const { return seriesList_; }

  // Picks the selected row, as a double-click or Enter does.
  void rowDoubleClicked();

 signals:
  void shown();        // the window becomes visible
  void picked(int k);  // a row was picked: its "# п/п"
  void closed();       // closed by the user or by decoding

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  QTableWidget* seriesList_;
};

}  // namespace rad::viewer::data
