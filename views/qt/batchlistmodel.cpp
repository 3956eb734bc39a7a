/*
 * Presents a BatchList as a flat Qt table that stores no rows of its own. Row count and cell texts
 * are read from the list on every query. The column count follows the list's mode. In list mode,
 * column 0 carries a check box backed by each row's ticked flag. Callers must call Reload after
 * the list changes as a whole and TicksChanged after ticks are recomputed, so that attached views
 * query again.
 */
#include "views/qt/batchlistmodel.h"

#include "views/batchlist.h"

namespace halvoreen {

BatchListModel::BatchListModel(BatchList& list, QObject* parent)
    : QAbstractTableModel(parent), list_(list) {}

int BatchListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : list_.RowCount();
}

int BatchListModel::columnCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return list_.listMode() ? kBatchColumns : 1;
}

QVariant BatchListModel::data(const QModelIndex& index, int role) const {
  // A row or a column outside the current mode's range gives an empty QVariant.
  if (!index.isValid() || index.row() >= list_.RowCount() || index.column() >= columnCount())
    return {};
  const BatchRow& row = list_.rows()[index.row()];
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
    return QString::fromStdString(row.texts[index.column()]);
  if (role == Qt::CheckStateRole && list_.listMode() && index.column() == 0)
    return row.ticked ? Qt::Checked : Qt::Unchecked;
  return {};
}

bool BatchListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::CheckStateRole || !list_.listMode() || index.column() != 0 ||
      index.row() >= list_.RowCount())
    return false;
  // Any value other than Qt::Checked, Qt::PartiallyChecked included, clears the tick.
  list_.SetRowTicked(index.row(), value.toInt() == Qt::Checked);
  Q_EMIT dataChanged(index, index, {Qt::CheckStateRole});
  return true;
}

Qt::ItemFlags BatchListModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (list_.listMode() && index.column() == 0) f |= Qt::ItemIsUserCheckable;
  return f;
}

QVariant BatchListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  return headings_.value(section);
}

void BatchListModel::SetHeadings(const QStringList& headings) {
  headings_ = headings;
  // The range follows the mode: 0 to kBatchColumns - 1 in list mode, only column 0 otherwise.
  Q_EMIT headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

void BatchListModel::Reload() {
  // The list has already changed, so nothing happens between the two calls; the pair makes views
  // drop cached indices and ask again.
  beginResetModel();
  endResetModel();
}

void BatchListModel::TicksChanged() {
  if (list_.RowCount() == 0) return;
  // Only column 0 has check boxes, so only that column is announced. An empty list returns early
  // because index(-1, 0) would be invalid.
  Q_EMIT dataChanged(index(0, 0), index(list_.RowCount() - 1, 0), {Qt::CheckStateRole});
}

}  // namespace halvoreen
