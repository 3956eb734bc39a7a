#pragma once
// The log pane (PnlLogo): the strip of ten connection buttons SpbLogoInfo0..9, one of them
// down, and the log list LviewLogo mirroring the LogStore's rows on view, with level icons,
// row colours and the pop-up "Select All" / "Copy Log".

#include <QAbstractListModel>
#include <QWidget>
#include <array>

class QButtonGroup;
class QMenu;
class QTableView;
class QToolButton;
class QAction;

namespace halvoreen {

class LogStore;
struct LogViewChange;

class LogListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  explicit LogListModel(LogStore& logs, QObject* parent = nullptr);
  ~LogListModel() override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  void SetHeading(const QString& heading);
  // Row colours for a dark palette (or a light one).
  void SetDark(bool dark);

 Q_SIGNALS:
  // Around a new row (and the removal of the first one, when the limit takes it).
  void AboutToAppend();
  void RowAppended(bool droppedFirst);

 private:
  void Apply(const LogViewChange& change);
  LogStore& logs_;
  int shown_ = 0;  // rows the view knows of
  QString heading_ = QStringLiteral("Information");
  bool dark_ = false;
};

class LogPane : public QWidget {
  Q_OBJECT
 public:
  LogPane(LogStore& logs, QWidget* parent = nullptr);
  QTableView* list() const { return list_; }
  LogListModel* model() const { return model_; }
  void SetConnectionDown(int connection);
  void RefreshCaptions();
  // Pop-up entries, enabled as the selection allows.
  void UpdatePopupEntries();
  QAction* selectAllAction() const { return selectAll_; }
  QAction* copyLogAction() const { return copyLog_; }
  void SelectAllRows();
  void CopyLog();

 Q_SIGNALS:
  void ConnectionClicked(int connection);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  // The list's background and row colours from the application's palette.
  void FollowPalette();
  LogStore& logs_;
  QWidget* strip_ = nullptr;
  std::array<QToolButton*, 10> buttons_{};
  QButtonGroup* group_ = nullptr;
  QTableView* list_ = nullptr;
  LogListModel* model_ = nullptr;
  QMenu* popup_ = nullptr;
  QAction* selectAll_ = nullptr;
  QAction* copyLog_ = nullptr;
  bool following_ = true;
};

}  // namespace halvoreen
