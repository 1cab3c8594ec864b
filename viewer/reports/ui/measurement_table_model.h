#pragma once
// The measurement table as a Qt model: the captions (table row 0) are the horizontal
// header, model row i - 1 is measurement i, model column = logical table column.
#include <QAbstractTableModel>
#include <QColor>

#include "measurement/decode.h"
#include "viewer/data/text/decode_text.h"

namespace rad::viewer::reports {

inline const QColor kConflictRowColor{255, 200, 200};
inline const QColor kSeriesStartRowColor{200, 225, 255};

class MeasurementTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit MeasurementTableModel(const viewer::data::MeasurementTable* table, QObject* parent = nullptr);
  void setTable(const viewer::data::MeasurementTable* table);  // not owned
  void refresh();                                              // after the table was refilled

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  const viewer::data::MeasurementTable* table_;
};

}  // namespace rad::viewer::reports
