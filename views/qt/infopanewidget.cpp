#include "views/qt/infopanewidget.h"

#include <QHeaderView>
#include <QMouseEvent>

#include "store/translation.h"
#include "views/qt/pictures.h"

namespace halvoreen {

// Shows labelled parameter rows in a two-column tree list. The constructor creates kInfoBaseRows
// items. Relabel translates the headings and, while only the base rows exist, grows the list to
// kInfoRows. SetValues fills the value column from an InfoValues array by row index.
InfoPaneWidget::InfoPaneWidget(QWidget* parent) : QTreeWidget(parent) {
  setObjectName(QStringLiteral("SgdInfo"));
  setColumnCount(2);
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setHeaderLabels({QStringLiteral("Parameter"), QStringLiteral("Value")});
  header()->setStretchLastSection(true);
  // Base rows get their labels now; their value column stays empty until SetValues.
  for (int row = 0; row < kInfoBaseRows; ++row) {
    auto* item = new QTreeWidgetItem(this);
    item->setIcon(0, InfoRowPicture());
    item->setText(0, QString::fromStdString(InfoRowLabel(row)));
  }
}

void InfoPaneWidget::Relabel() {
  setHeaderLabels({QString::fromStdString(T("Parameter")), QString::fromStdString(T("Value"))});
  // Only a list holding exactly the base rows grows, so repeated calls add the extra rows once.
  if (topLevelItemCount() == kInfoBaseRows) {
    for (int row = kInfoBaseRows; row < kInfoRows; ++row) {
      auto* item = new QTreeWidgetItem(this);
      item->setIcon(0, InfoRowPicture());
    }
  }
  // Bounded by both counts, so the loop never reads a missing item or a label past kInfoRows.
  for (int row = 0; row < topLevelItemCount() && row < kInfoRows; ++row)
    topLevelItem(row)->setText(0, QString::fromStdString(InfoRowLabel(row)));
}

void InfoPaneWidget::SetValues(const InfoValues& values) {
  for (int row = 0; row < topLevelItemCount() && row < kInfoRows; ++row) {
    // A row whose entry is unset keeps its current value text.
    if (values[row]) topLevelItem(row)->setText(1, QString::fromStdString(*values[row]));
  }
}

void InfoPaneWidget::FitColumns() {
  setColumnWidth(0, 150);
  // For example, a 500-pixel viewport gives 346; a viewport under 154 pixels gives 0 rather than a
  // negative width.
  setColumnWidth(1, std::max(0, viewport()->width() - 150 - 4));
}

QString InfoPaneWidget::ValueAt(int row) const {
  const QTreeWidgetItem* item = topLevelItem(row);
  return item ? item->text(1) : QString();
}

void InfoPaneWidget::mousePressEvent(QMouseEvent* event) {
  // A right press selects the row under the pointer, as a left click does.
  if (event->button() == Qt::RightButton) {
    // A left-button copy with the same positions and modifiers reaches the base class, so its
    // selection logic runs; the right press itself is never passed on.
    QMouseEvent left(event->type(), event->position(), event->scenePosition(),
                     event->globalPosition(), Qt::LeftButton, Qt::LeftButton, event->modifiers());
    QTreeWidget::mousePressEvent(&left);
    return;
  }
  QTreeWidget::mousePressEvent(event);
}

}  // namespace halvoreen
