#pragma once
// The job list's Qt model over the engine's JobRows: six columns (state caption, then the five
// texts), the state pictures, right-aligned figures. Row changes from the engine are gathered and
// shown once per pass of the event loop, so a burst of progress costs one repaint.

#include <QAbstractTableModel>
#include <QStringList>
#include <set>

namespace halvoreen {

class JobRows;

class JobListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  static constexpr int kColumns = 6;
  explicit JobListModel(JobRows& rows, QObject* parent = nullptr);
  ~JobListModel() override;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  void SetHeadings(const QStringList& headings);
  // Size and Bps in binary units ("1.5 MiB", "200.0 KiB/s") instead of whole figures; the rows
  // keep their figures (sorting, copying).
  void SetSizeUnits(bool on);
  bool sizeUnits() const { return sizeUnits_; }
  // A figure text ("1,234,567", any separator) in binary units with the locale's decimal point;
  // the empty text stays empty.
  static QString UnitsText(const std::string& figure, bool perSecond);
  JobRows& rows() { return rows_; }

 private:
  void MarkDirty(int row);
  void FlushDirty();
  void ResetFromRows();

  JobRows& rows_;
  QStringList headings_;
  std::set<int> dirty_;
  bool flushQueued_ = false;
  bool sizeUnits_ = false;
};

}  // namespace halvoreen
