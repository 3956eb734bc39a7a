/*
 * A table model over JobRows that installs callbacks on the rows. A changed row joins a dirty set,
 * and one queued flush per event-loop pass emits dataChanged for each dirty row. A wholesale
 * change resets the model. Column 0 shows the caption and the state picture; column c from 1 to 5
 * reads texts[c - 1]. The destructor clears the callbacks so that JobRows never calls into a
 * destroyed model.
 */
#include "views/qt/joblistmodel.h"

#include <QLocale>
#include <string>

#include "views/jobrows.h"
#include "views/qt/pictures.h"

namespace halvoreen {

JobListModel::JobListModel(JobRows& rows, QObject* parent)
    : QAbstractTableModel(parent), rows_(rows) {
  // Both lambdas capture this; they stay valid only until the destructor clears them.
  rows_.onRowChanged = [this](int row) { MarkDirty(row); };
  rows_.onRowsReset = [this] { ResetFromRows(); };
  headings_ = {QStringLiteral("State"), QStringLiteral("Target"), QStringLiteral("Size"),
               QStringLiteral("Ratio"), QStringLiteral("Bps"),    QStringLiteral("Time Left")};
}

JobListModel::~JobListModel() {
  rows_.onRowChanged = nullptr;
  rows_.onRowsReset = nullptr;
}

int JobListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_.RowCount();
}

int JobListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumns;
}

QVariant JobListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.RowCount()) return {};
  const JobRow& row = rows_.Rows()[index.row()];
  const int column = index.column();
  switch (role) {
    case Qt::DisplayRole:
      // kColSize and kColBps index texts, hence column - 1. Only the displayed text changes; the
      // row keeps its figure.
      if (sizeUnits_ && (column - 1 == kColSize || column - 1 == kColBps))
        return UnitsText(row.texts[column - 1], column - 1 == kColBps);
      return QString::fromStdString(column == 0 ? row.caption : row.texts[column - 1]);
    case Qt::ToolTipRole: {
      // The whole row tells why its job failed; the target's text is shown whole as well.
      QString tip = column == 1 ? QString::fromStdString(row.texts[kColTarget]) : QString();
      if (!row.failure.empty()) {
        if (!tip.isEmpty()) tip += QLatin1Char('\n');
        tip += QString::fromStdString(row.failure);
      }
      // A null QVariant, not an empty string, when there is nothing to show, so no blank tooltip
      // appears.
      return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    case Qt::DecorationRole:
      return column == 0 ? QVariant(StatePicture(row.state, !row.failure.empty())) : QVariant();
    case Qt::TextAlignmentRole:
      // Columns 2 and up hold figures and are right-aligned.
      return column >= 2 ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                         : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    default:
      return {};
  }
}

QVariant JobListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kColumns) return {};
  if (role == Qt::DisplayRole) return headings_.value(section);
  if (role == Qt::TextAlignmentRole)
    return section >= 2 ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                        : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
  return {};
}

QString JobListModel::UnitsText(const std::string& figure, bool perSecond) {
  std::string digits;
  // Every non-digit is dropped, so "1,234,567" and "1.234.567" both give 1234567.
  for (char c : figure)
    if (c >= '0' && c <= '9') digits += c;
  // More than 18 digits could exceed long long for stoll. Such text, and text with no digits, is
  // returned as it came.
  if (digits.empty() || digits.size() > 18) return QString::fromStdString(figure);
  const qint64 bytes = std::stoll(digits);
  // One decimal in IEC units; for example, 1572864 gives "1.5 MiB" in an English locale.
  QString text = QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeIecFormat);
  if (perSecond) text += QStringLiteral("/s");
  return text;
}

void JobListModel::SetSizeUnits(bool on) {
  if (sizeUnits_ == on) return;
  sizeUnits_ = on;
  // The whole table is announced, since any row's size or speed cell may change its text.
  if (rowCount() > 0) Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, kColumns - 1));
}

void JobListModel::SetHeadings(const QStringList& headings) {
  headings_ = headings;
  Q_EMIT headerDataChanged(Qt::Horizontal, 0, kColumns - 1);
}

void JobListModel::MarkDirty(int row) {
  dirty_.insert(row);
  // Only the first mark in a pass queues a flush; later marks only join the set.
  if (flushQueued_) return;
  flushQueued_ = true;
  QMetaObject::invokeMethod(
      this, [this] { FlushDirty(); }, Qt::QueuedConnection);
}

void JobListModel::FlushDirty() {
  // The flag is cleared before emitting, so a row marked during the signals queues a fresh flush.
  flushQueued_ = false;
  std::set<int> dirty;
  dirty.swap(dirty_);
  const int count = rows_.RowCount();
  for (int row : dirty) {
    // Rows at or past the current count are skipped, since the list may have shrunk since they
    // were marked.
    if (row < count) Q_EMIT dataChanged(index(row, 0), index(row, kColumns - 1));
  }
}

void JobListModel::ResetFromRows() {
  // JobRows has already changed: the view is told to drop everything and ask again.
  dirty_.clear();
  beginResetModel();
  endResetModel();
}

}  // namespace halvoreen
