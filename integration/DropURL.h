#pragma once
// The drop basket (TfrmTray): a small frameless, always-on-top tool window without a task-bar
// entry, showing the program's picture (ImageTray, 32 x 32) inside a 2-pixel grey frame, drawn
// translucent (opacity 120 of 255) where the desktop composes windows. A link dropped on it is
// reported with its title; the left button drags the basket around, any other button opens the
// tray menu, a double click asks for the main window.

#include <QPoint>
#include <QWidget>

#include "integration/dropurltarget.h"

class QLabel;
class QMenu;

namespace halvoreen {

class TfrmTray : public QWidget {
  Q_OBJECT
 public:
  // trayMenu: the notification menu (pMenuTrayIcon), shared with the tray icon; not owned.
  explicit TfrmTray(QMenu* trayMenu);

  QLabel* ImageTray() const { return imageTray_; }
  TDropURLTarget& dropTarget() { return target_; }

 Q_SIGNALS:
  // A link was dropped (address never empty). The receiver decides whether a dialog opens.
  void LinkDropped(const QString& address, const QString& title);
  void ShowMainWindowRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void ImageTrayMouseDown(QMouseEvent* event);
  void PopupTrayMenu();

  QMenu* trayMenu_;
  QLabel* imageTray_;
  TDropURLTarget target_;
  bool dragging_ = false;  // moved by hand where the window system has no move loop
  QPoint grabOffset_;
};

}  // namespace halvoreen
