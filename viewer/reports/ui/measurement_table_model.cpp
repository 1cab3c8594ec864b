/*
 * Presents a MeasurementTable to Qt views through a plain pointer and keeps no copy of the cells,
 * so every request reads the table as it stands. Table rows are found by adding one to the model
 * row, which steps over the captions. The table cannot announce its own changes, so the code that
 * swaps or refills it has to call setTable or refresh, and the reset makes attached views ask for
 * everything again.
 */
#include "viewer/reports/ui/measurement_table_model.h"
#include "viewer/data/text/decode_text.h"

#include <QBrush>

namespace rad::viewer::reports {

MeasurementTableModel::MeasurementTableModel(const viewer::data::MeasurementTable* table, QObject* parent)
    : QAbstractTableModel(parent), table_(table) {}

void MeasurementTableModel::setTable(const viewer::data::MeasurementTable* table) {
  beginResetModel();
  table_ = table;
  endResetModel();
}

void MeasurementTableModel::refresh() {
  beginResetModel();
  endResetModel();
}

int MeasurementTableModel::rowCount(const QModelIndex& parent) const {
  // The table is flat, so a cell has no children. Without a table there are no rows, though the
  // columns and captions remain.
  if (parent.isValid() || !table_) return 0;
  return table_->rowCount() - 1;
}

int MeasurementTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : viewer::data::MeasurementTable::kColumns;
}

QVariant MeasurementTableModel::data(const QModelIndex& index, int role) const {
  if (!table_ || !index.isValid()) return {};
  if (role == Qt::BackgroundRole) {
    // A history's rows: a conflict and the first row of each later series stand out.
    using measurement::HistoryMarks;
    const uint8_t f = table_->rowFlags(index.row() + 1);
    // The conflict is tested first, so a row carrying both flags gets the conflict colour.
    if (f & HistoryMarks::kConflict) return QBrush(kConflictRowColor);
    // Model row 0 has no earlier series to stand out from and stays plain.
    if ((f & HistoryMarks::kSeriesStart) && index.row() > 0) return QBrush(kSeriesStartRowColor);
    return {};
  }
  if (role != Qt::DisplayRole) return {};
  return QString::fromStdString(table_->shownCell(index.column(), index.row() + 1));
}

QVariant MeasurementTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Vertical) return section + 1;
  if (section < 0 || section >= viewer::data::MeasurementTable::kColumns) return {};
  return QString::fromStdString(table_
                                    ? table_->cell(section, 0)
                                    : viewer::data::MeasurementTable::headerRow()[static_cast<std::size_t>(section)]);
}

Qt::ItemFlags MeasurementTableModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

}  // namespace rad::viewer::reports
