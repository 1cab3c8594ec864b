#pragma once
// The series window: lists the blocks of the open file and hands a double-clicked
// one to the main window. It never changes its rows by itself.
#include <QWidget>
#include <functional>

#include "series_list.h"

class QTableWidget;

class SeriesWindow : public QWidget {
  Q_OBJECT
 public:
  explicit SeriesWindow(QWidget* parent = nullptr);

  void clearRows();
  void addRow(const rad::SeriesRow& row);
  int rowCount() const;
  QTableWidget* list() const { return seriesList_; }

  // Bound by the main window.
  std::function<void()> onShow;        // the window becomes visible
  std::function<void(int k)> onPick;   // a row was double-clicked: its "# п/п"
  std::function<void()> onClose;       // closed by the user or by decoding

  void rowDoubleClicked();

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  QTableWidget* seriesList_;
};
