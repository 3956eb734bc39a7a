#pragma once
// The batch dialog's job list (LviewJobs) as a Qt model over the engine's BatchList: one column
// "URL" in sequence mode; in list mode five columns with a check box on each row's caption.

#include <QAbstractTableModel>
#include <QStringList>

namespace halvoreen {

class BatchList;

class BatchListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  BatchListModel(BatchList& list, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  void SetHeadings(const QStringList& headings);
  // The list changed as a whole (rows added, cleared, sorted).
  void Reload();
  // The ticks of the rows were recomputed.
  void TicksChanged();

 private:
  BatchList& list_;
  QStringList headings_;
};

}  // namespace halvoreen
