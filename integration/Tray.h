#pragma once
// The notification-area icon of the main window and its menu (pMenuTrayIcon: "Show Main
// Window", "Pause all", "Resume all", a separator, "E&xit"), which the drop basket shares. Where
// the desktop has no system tray there is no icon and nothing fails; Present() then says false, so
// that the main window minimises normally instead of hiding where nothing could bring it back.

#include <QObject>

class QAction;
class QIcon;
class QMenu;
class QSystemTrayIcon;

namespace halvoreen {

class TrayIcon : public QObject {
  Q_OBJECT
 public:
  TrayIcon(const QIcon& icon, const QString& tooltip, QObject* parent = nullptr);
  ~TrayIcon() override;

  QMenu* menu() const { return menu_; }
  QSystemTrayIcon* icon() const { return icon_; }
  // Adds the icon (shown once a tray exists) and removes it again.
  void Add();
  void Remove();
  // The icon is added and a system tray shows it now.
  bool Present() const;
  // The menu's captions in the language in force.
  void RefreshCaptions();
  // The tooltip: the program's title, and while jobs run their count and total speed.
  void SetStatus(int running, const QString& speed);

 Q_SIGNALS:
  void ShowMainWindowRequested();
  void PauseAllRequested();
  void ResumeAllRequested();
  void ExitRequested();

 private:
  QString title_;
  QMenu* menu_;
  QAction* showMainForm_;
  QAction* pauseAll_;
  QAction* resumeAll_;
  QAction* exit_;
  QSystemTrayIcon* icon_;
};

}  // namespace halvoreen
