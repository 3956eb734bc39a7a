#pragma once
// The info pane (SgdInfo): "Parameter" and "Value" of the job on view, 13 rows at first and 33
// once the proxy rows are added by the first caption refresh.

#include <QTreeWidget>

#include "views/infopane.h"

namespace halvoreen {

class InfoPaneWidget : public QTreeWidget {
  Q_OBJECT
 public:
  explicit InfoPaneWidget(QWidget* parent = nullptr);
  // Headings and row labels in the current language; adds the twenty proxy rows when the pane
  // has exactly 13 rows.
  void Relabel();
  void SetValues(const InfoValues& values);
  void Clear() { SetValues(EmptyInfoValues()); }
  // First column 150 pixels, the second the rest less 4.
  void FitColumns();
  QString ValueAt(int row) const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
};

}  // namespace halvoreen
