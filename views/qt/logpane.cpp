/*
 * Shows the log store's rows in a one-column table beside a strip of ten exclusive connection
 * buttons. LogListModel installs itself as the store's single onViewChanged callback, and the
 * store calls Apply after each change; shown_ counts the rows the view has been told about. The
 * model's AboutToAppend and RowAppended signals bracket each append, so the pane can decide
 * whether to follow the newest line or hold the reader's place. Palette changes reach
 * FollowPalette through changeEvent, which sets the list's background and the model's dark flag
 * together. The pop-up's two entries are enabled from the current selection just before it opens,
 * and CopyLog hands the selected row numbers to the store.
 */
#include "views/qt/logpane.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>

#include "store/translation.h"
#include "views/logstore.h"
#include "views/qt/pictures.h"

namespace halvoreen {
namespace {

// Side of each square connection button and the step of their grid; the strip is 2 * 25 + 2 = 52
// pixels wide.
constexpr int kButtonSize = 25;

}  // namespace

LogListModel::LogListModel(LogStore& logs, QObject* parent)
    : QAbstractListModel(parent), logs_(logs) {
  // Rows already in the store are counted from the start, so they show without an insert notice.
  shown_ = static_cast<int>(logs_.ViewRows().size());
  // Assigning the callback replaces any earlier listener; the destructor clears it so the store
  // stops calling into this model.
  logs_.onViewChanged = [this](const LogViewChange& change) { Apply(change); };
}

LogListModel::~LogListModel() { logs_.onViewChanged = nullptr; }

int LogListModel::rowCount(const QModelIndex& parent) const {
  // A flat list: only the invisible root has rows. Counting from shown_ rather than the store
  // keeps the view from seeing rows before their insert notice.
  return parent.isValid() ? 0 : shown_;
}

QVariant LogListModel::data(const QModelIndex& index, int role) const {
  const auto& rows = logs_.ViewRows();
  // Bounded by the store's rows, so an index the view still holds past the store's end yields no
  // data.
  if (!index.isValid() || index.row() >= static_cast<int>(rows.size())) return {};
  const LogViewRow& row = rows[index.row()];
  switch (role) {
    case Qt::DisplayRole:
      return QString::fromStdString(row.caption);
    case Qt::DecorationRole:
      return LogLevelPicture(row.icon);
    case Qt::BackgroundRole:
      // The colour depends on dark_, which is why SetDark has to announce BackgroundRole changes.
      return LogRowColour(row.icon, dark_);
    default:
      return {};
  }
}

QVariant LogListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && section == 0 && role == Qt::DisplayRole) return heading_;
  return {};
}

void LogListModel::SetHeading(const QString& heading) {
  heading_ = heading;
  // Without this notice the header would keep painting the old caption after a language change.
  Q_EMIT headerDataChanged(Qt::Horizontal, 0, 0);
}

void LogListModel::SetDark(bool dark) {
  if (dark_ == dark) return;
  dark_ = dark;
  // Skipped when the list is empty, where index(-1, 0) would be invalid; with 3 rows, rows 0 to 2
  // repaint their backgrounds only.
  if (shown_ > 0) Q_EMIT dataChanged(index(0, 0), index(shown_ - 1, 0), {Qt::BackgroundRole});
}

void LogPane::FollowPalette() {
  QPalette pal = QGuiApplication::palette();
  // Base is replaced by ListBackground: a light palette gets the list's own ground, a dark one
  // keeps its own base.
  pal.setColor(QPalette::Base, ListBackground(pal));
  list_->setPalette(pal);
  // The dark flag comes from the same palette as the ground, so row colours match the background
  // behind them.
  if (model_) model_->SetDark(IsDarkPalette(pal));
}

void LogPane::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The pane has no palette of its own: a new application palette reaches it as a palette change.
  if ((event->type() == QEvent::PaletteChange ||
       event->type() == QEvent::ApplicationPaletteChange) &&
      list_)
    FollowPalette();
}

void LogListModel::Apply(const LogViewChange& change) {
  // The store has changed already; the view is brought along step by step so that it keeps its
  // selection and scroll position where it can.
  const int count = static_cast<int>(logs_.ViewRows().size());
  switch (change.kind) {
    // A cleared or refilled store differs as a whole, so a reset is cheaper than per-row notices;
    // the pane scrolls to the end on modelReset.
    case LogViewChange::Cleared:
    case LogViewChange::Refilled:
      beginResetModel();
      shown_ = count;
      endResetModel();
      break;
    case LogViewChange::Appended:
      // Emitted before any row moves, so the pane reads the scroll position while the old last row
      // is still the end.
      Q_EMIT AboutToAppend();
      // Removal is announced before insertion. For example, with shown_ 100 and the store back at
      // 100 after dropping one and adding one, row 0 goes (99), then row 99 is inserted (100).
      if (change.droppedFirst && shown_ > 0) {
        beginRemoveRows(QModelIndex(), 0, 0);
        --shown_;
        endRemoveRows();
      }
      // One notice covers every row the store gained since the last change, from shown_ to count -
      // 1.
      if (shown_ < count) {
        beginInsertRows(QModelIndex(), shown_, count - 1);
        shown_ = count;
        endInsertRows();
      }
      Q_EMIT RowAppended(change.droppedFirst);
      break;
    case LogViewChange::ReplacedLast:
      // The row count is unchanged; only the last row's content is repainted.
      if (shown_ > 0) Q_EMIT dataChanged(index(shown_ - 1), index(shown_ - 1));
      break;
  }
}

LogPane::LogPane(LogStore& logs, QWidget* parent) : QWidget(parent), logs_(logs) {
  setObjectName(QStringLiteral("PnlLogo"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  strip_ = new QWidget(this);
  strip_->setObjectName(QStringLiteral("PnlLogoInfo"));
  // Two columns of five buttons: all ten stay within the log page at the window's default size.
  strip_->setFixedWidth(2 * kButtonSize + 2);
  group_ = new QButtonGroup(this);
  // Exclusive: checking one button unchecks the others, so exactly one stays down.
  group_->setExclusive(true);
  for (int i = 0; i < 10; ++i) {
    auto* b = new QToolButton(strip_);
    b->setObjectName(QStringLiteral("SpbLogoInfo%1").arg(i));
    b->setAutoRaise(true);
    b->setCheckable(true);
    b->setIcon(ConnectionButtonPicture(i));
    b->setIconSize(QSize(20, 20));
    b->setToolTip(QString::number(i));
    // Button i sits in column i / 5 and row i % 5; button 7, for example, is at x 25, y 50.
    b->setGeometry(kButtonSize * (i / 5), kButtonSize * (i % 5), kButtonSize, kButtonSize);
    group_->addButton(b, i);
    buttons_[i] = b;
  }
  buttons_[0]->setChecked(true);
  // The button id is the connection number, passed on unchanged by ConnectionClicked.
  connect(group_, &QButtonGroup::idClicked, this, &LogPane::ConnectionClicked);
  layout->addWidget(strip_);

  model_ = new LogListModel(logs_, this);
  list_ = new QTableView(this);
  list_->setObjectName(QStringLiteral("LviewLogo"));
  list_->setModel(model_);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setShowGrid(true);
  list_->setWordWrap(false);
  list_->setIconSize(QSize(16, 16));
  list_->verticalHeader()->hide();
  list_->verticalHeader()->setDefaultSectionSize(18);
  list_->horizontalHeader()->setStretchLastSection(false);
  // A 1024-pixel column with no stretch lets long lines keep their width and scroll instead of
  // being cut at the pane's edge.
  list_->setColumnWidth(0, 1024);
  // Called after setModel, so the model already exists to receive the dark flag.
  FollowPalette();
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  layout->addWidget(list_, 1);
  // New lines are followed only while the view is at its end, as terminals do: a user who
  // scrolled up to read keeps the lines in view, also when the limit drops the first one.
  connect(model_, &LogListModel::AboutToAppend, this, [this] {
    const QScrollBar* bar = list_->verticalScrollBar();
    // At the end means the bar's value has reached its maximum; an empty or short list also
    // counts, since both are 0 there.
    following_ = bar->value() >= bar->maximum();
  });
  connect(model_, &LogListModel::RowAppended, this, [this](bool droppedFirst) {
    if (following_) {
      list_->scrollToBottom();
      return;
    }
    // Not following and nothing dropped: the new rows land below the view, which stays put.
    if (!droppedFirst) return;
    QScrollBar* bar = list_->verticalScrollBar();
    const bool perItem = list_->verticalScrollMode() == QAbstractItemView::ScrollPerItem;
    // After row 0 goes, the same scroll value would show the next lines up; stepping back one row
    // keeps the visible lines in place. That is one step in per-item mode and the 18-pixel row
    // height in per-pixel mode.
    bar->setValue(bar->value() - (perItem ? 1 : list_->verticalHeader()->defaultSectionSize()));
  });
  // After a clear or refill the list jumps to the newest line.
  connect(model_, &QAbstractItemModel::modelReset, list_, &QTableView::scrollToBottom);

  popup_ = new QMenu(this);
  popup_->setObjectName(QStringLiteral("pMenuLogo"));
  // English captions until RefreshCaptions replaces them.
  selectAll_ = popup_->addAction(QStringLiteral("Select &All"));
  selectAll_->setObjectName(QStringLiteral("pMenuLogoSelectAll"));
  copyLog_ = popup_->addAction(QStringLiteral("&Copy Log"));
  copyLog_->setObjectName(QStringLiteral("pMenuLogoCopyLog"));
  connect(selectAll_, &QAction::triggered, this, &LogPane::SelectAllRows);
  connect(copyLog_, &QAction::triggered, this, &LogPane::CopyLog);
  connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    // Enabled states are set from the selection as it is when the menu opens.
    UpdatePopupEntries();
    // pos arrives in viewport coordinates, hence the mapping through the viewport.
    popup_->popup(list_->viewport()->mapToGlobal(pos));
  });
}

void LogPane::SetConnectionDown(int connection) {
  // Numbers outside 0 to 9 are ignored. setChecked does not emit clicked, so ConnectionClicked is
  // not sent back.
  if (connection >= 0 && connection < 10) buttons_[connection]->setChecked(true);
}

void LogPane::RefreshCaptions() {
  // SetHeading is used so that the header view is told the caption changed.
  model_->SetHeading(QString::fromStdString(T("Information")));
  selectAll_->setText(QString::fromStdString(T("Select &All")));
  copyLog_->setText(QString::fromStdString(T("&Copy Log")));
}

void LogPane::UpdatePopupEntries() {
  const int rows = model_->rowCount();
  const int selected = static_cast<int>(list_->selectionModel()->selectedRows().size());
  // With no rows, both entries are disabled (0 < 0 and 0 > 0 are both false). Select All stays
  // enabled while any row is unselected.
  selectAll_->setEnabled(selected < rows);
  copyLog_->setEnabled(selected > 0);
}

void LogPane::SelectAllRows() { list_->selectAll(); }

void LogPane::CopyLog() {
  std::vector<int> rows;
  // Row numbers are passed in the order the selection model lists them; the store builds the
  // copied text from them.
  for (const QModelIndex& i : list_->selectionModel()->selectedRows()) rows.push_back(i.row());
  const std::string text = logs_.CopyLogText(rows);
  QApplication::clipboard()->setText(QString::fromStdString(text));
}

}  // namespace halvoreen
