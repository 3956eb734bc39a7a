#pragma once
// The job list widget (SgdFileList): whole-row, multiple selection over JobListModel. It keeps
// the selection by job across re-sorts and removals, and tells apart a click on an empty area
// (which clears the panes) from a click on a row.

#include <QTableView>
#include <string>
#include <vector>

namespace halvoreen {

class JobListModel;

class JobListView : public QTableView {
  Q_OBJECT
 public:
  explicit JobListView(JobListModel* model, QWidget* parent = nullptr);

  // Selected row indices in list order.
  std::vector<int> SelectedRows() const;
  std::vector<std::string> SelectedJobKeys() const;
  bool IsRowSelected(int row) const;
  // More than one row is selected (without listing them).
  bool HasSeveralSelected() const;
  void SelectRow(int row);  // this row only
  void SelectAllRows();
  // Widths of the columns in order; a width of 0 or less was never set: that column takes its
  // default, and "Target" without a width fills what the others leave of the list's width,
  // as long as the user does not size it.
  void SetColumnWidths(const std::vector<int>& widths);
  std::vector<int> ColumnWidths() const;
  // What an empty list says about filling it (drawn in its middle while it has no rows).
  void SetEmptyHint(const QString& hint);
  const QString& EmptyHint() const { return emptyHint_; }

 Q_SIGNALS:
  // Exactly one row is selected now (the selection changed).
  void SingleRowSelected(int row);
  // A mouse click that did not land on a row.
  void EmptyAreaClicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  // Home and End go to the first and the last job (not to the row's first and last column).
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

 private:
  void RememberSelection();
  void RestoreSelection();
  void FitTarget();
  // The list's background from the application's palette (light or dark).
  void FollowPalette();

  JobListModel* model_;
  std::vector<std::string> selectedKeys_;
  QString emptyHint_;
  bool followingPalette_ = false;
  bool restoring_ = false;
  bool fitTarget_ = false;
  bool fitting_ = false;
};

}  // namespace halvoreen
