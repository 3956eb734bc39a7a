/*
 * A whole-row, multi-select table over JobListModel that ties the selection to job keys. Each
 * selection change records the selected rows' keys, and each model reset reselects the rows whose
 * keys remain. SetColumnWidths applies given widths or defaults. Column 1 then stretches to fill
 * the viewport until any column is resized by hand. fitting_ stops the view's own resizes from
 * counting as the user's. The view also follows the application palette, draws a hint while empty,
 * and signals a single selected row or a click off any row.
 */
#include "views/qt/joblistview.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "views/jobrows.h"
#include "views/qt/joblistmodel.h"
#include "views/qt/pictures.h"

namespace halvoreen {

JobListView::JobListView(JobListModel* model, QWidget* parent) : QTableView(parent), model_(model) {
  setObjectName(QStringLiteral("SgdFileList"));
  setModel(model);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setShowGrid(true);
  setWordWrap(false);
  setTextElideMode(Qt::ElideMiddle);
  setContextMenuPolicy(Qt::CustomContextMenu);
  setIconSize(QSize(16, 16));
  verticalHeader()->hide();
  verticalHeader()->setDefaultSectionSize(20);
  horizontalHeader()->setSectionsClickable(true);
  horizontalHeader()->setHighlightSections(false);
  // The arrow appears with the first sort (a click on a heading) and shows its direction.
  horizontalHeader()->setSortIndicatorShown(true);
  // Section -1 marks no column until the first sort.
  horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  horizontalHeader()->setStretchLastSection(false);
  FollowPalette();

  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    // RestoreSelection sets restoring_, so its own select neither rewrites the keys nor emits
    // SingleRowSelected; it records the keys itself afterwards.
    if (restoring_) return;
    RememberSelection();
    const std::vector<int> rows = SelectedRows();
    if (rows.size() == 1) Q_EMIT SingleRowSelected(rows.front());
  });
  connect(model, &QAbstractItemModel::modelReset, this, [this] { RestoreSelection(); });
  // A width the user sets is kept: "Target" no longer follows the list's width then.
  connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int, int, int) {
    // sectionResized fires for every column, so resizing any column, not only "Target", stops the
    // fitting.
    if (!fitting_) fitTarget_ = false;
  });
}

QModelIndex JobListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  const int rows = model_->rowCount();
  if (rows > 0 && (action == MoveHome || action == MoveEnd)) {
    // Home and End keep the current column, or use column 0 with no current index. An empty list
    // falls through to the base behaviour.
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    return model_->index(action == MoveHome ? 0 : rows - 1, column);
  }
  return QTableView::moveCursor(action, modifiers);
}

void JobListView::FollowPalette() {
  // setPalette raises a PaletteChange that comes back through changeEvent; the flag stops that
  // re-entry from looping.
  if (followingPalette_) return;
  followingPalette_ = true;
  QPalette pal = QGuiApplication::palette();
  pal.setColor(QPalette::Base, ListBackground(pal));
  setPalette(pal);
  followingPalette_ = false;
}

void JobListView::changeEvent(QEvent* event) {
  QTableView::changeEvent(event);
  // A new application palette reaches a widget with a palette of its own as a palette change.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
    FollowPalette();
}

void JobListView::SetEmptyHint(const QString& hint) {
  emptyHint_ = hint;
  viewport()->update();
}

void JobListView::paintEvent(QPaintEvent* event) {
  QTableView::paintEvent(event);
  // The hint is drawn on top of the base paint, only while it is set and the list has no rows.
  if (emptyHint_.isEmpty() || model_->rowCount() > 0) return;
  QPainter painter(viewport());
  painter.setPen(palette().color(QPalette::PlaceholderText));
  // A 16-pixel margin on every side keeps the wrapped text off the edges.
  const QRect area = viewport()->rect().adjusted(16, 16, -16, -16);
  painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, emptyHint_);
}

std::vector<int> JobListView::SelectedRows() const {
  std::vector<int> rows;
  for (const QModelIndex& i : selectionModel()->selectedRows()) rows.push_back(i.row());
  // Qt returns the selected rows in selection order, not necessarily list order, so they are
  // sorted here.
  std::sort(rows.begin(), rows.end());
  return rows;
}

std::vector<std::string> JobListView::SelectedJobKeys() const {
  std::vector<std::string> keys;
  const auto& all = model_->rows().Rows();
  for (int r : SelectedRows())
    if (r < static_cast<int>(all.size())) keys.push_back(all[r].jobKey);
  return keys;
}

bool JobListView::IsRowSelected(int row) const {
  return selectionModel()->isRowSelected(row, QModelIndex());
}

bool JobListView::HasSeveralSelected() const {
  int rows = 0;
  for (const QItemSelectionRange& range : selectionModel()->selection()) {
    // Range heights are summed, and the loop stops at the second row, so a large selection is
    // never walked in full.
    rows += range.height();
    if (rows > 1) return true;
  }
  return false;
}

void JobListView::SelectRow(int row) {
  selectionModel()->select(model_->index(row, 0),
                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  // NoUpdate moves the current index without disturbing the selection just made.
  selectionModel()->setCurrentIndex(model_->index(row, 0), QItemSelectionModel::NoUpdate);
}

void JobListView::SelectAllRows() { selectAll(); }

void JobListView::SetColumnWidths(const std::vector<int>& widths) {
  // "State", "Target", "Size", "Ratio", "Bps", "Time Left".
  static constexpr int kDefaults[] = {80, 300, 100, 50, 90, 80};
  // For example, {80, 0, 120} fits "Target", sets "Size" to 120 and uses defaults elsewhere; {80,
  // 250} fixes "Target" at 250.
  fitTarget_ = widths.size() < 2 || widths[1] <= 0;
  // Raised around setColumnWidth so the sectionResized handler does not count these widths as the
  // user's.
  fitting_ = true;
  for (int i = 0; i < static_cast<int>(std::size(kDefaults)); ++i) {
    const bool set = i < static_cast<int>(widths.size()) && widths[i] > 0;
    setColumnWidth(i, set ? widths[i] : kDefaults[i]);
  }
  fitting_ = false;
  FitTarget();
}

void JobListView::FitTarget() {
  if (!fitTarget_) return;
  int others = 0;
  for (int i = 0; i < model_->columnCount(); ++i)
    if (i != 1) others += columnWidth(i);
  fitting_ = true;
  // For example, a 700-pixel viewport with the other columns at their defaults (400 pixels) gives
  // "Target" 300. It never goes below 100, so a narrow list scrolls instead.
  setColumnWidth(1, std::max(100, viewport()->width() - others));
  fitting_ = false;
}

void JobListView::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  FitTarget();
}

std::vector<int> JobListView::ColumnWidths() const {
  std::vector<int> widths;
  for (int i = 0; i < model_->columnCount(); ++i) widths.push_back(columnWidth(i));
  return widths;
}

void JobListView::mouseReleaseEvent(QMouseEvent* event) {
  QTableView::mouseReleaseEvent(event);
  // The signal is emitted after the base class has handled the release, only for a left release
  // that lands on no cell.
  if (event->button() == Qt::LeftButton && !indexAt(event->position().toPoint()).isValid())
    Q_EMIT EmptyAreaClicked();
}

void JobListView::RememberSelection() { selectedKeys_ = SelectedJobKeys(); }

void JobListView::RestoreSelection() {
  // After a re-sort or a removal the rows moved: select again the jobs that were selected, as
  // one range per run of neighbouring rows (a selection of many single rows is slow to ask).
  restoring_ = true;
  QItemSelection selection;
  // The string_views point into selectedKeys_, which stays unchanged until RememberSelection at
  // the end, because restoring_ blocks the handler.
  const std::unordered_set<std::string_view> wanted(selectedKeys_.begin(), selectedKeys_.end());
  const auto& all = model_->rows().Rows();
  const int count = static_cast<int>(all.size());
  const int lastColumn = model_->columnCount() - 1;
  // For example, wanted keys at rows 2, 3, 4 and 7 give ranges 2..4 and 7..7 across all columns;
  // the loop is skipped when nothing is wanted.
  for (int r = 0; r < count && !wanted.empty();) {
    if (!wanted.count(all[r].jobKey)) {
      ++r;
      continue;
    }
    int end = r + 1;
    while (end < count && wanted.count(all[end].jobKey)) ++end;
    selection.append(QItemSelectionRange(model_->index(r, 0), model_->index(end - 1, lastColumn)));
    r = end;
  }
  // ClearAndSelect with an empty selection clears the view when none of the remembered jobs
  // remains.
  selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  restoring_ = false;
  // Recording the keys from the actual selection drops the keys of removed jobs.
  RememberSelection();
}

}  // namespace halvoreen
