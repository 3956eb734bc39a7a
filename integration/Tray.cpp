/*
 * Owns the notification-area icon and the menu it shares with the drop basket, and turns the
 * menu's four actions and a double click on the icon into signals. The menu has no Qt parent and
 * is deleted by the destructor, while the icon is a child of this object. RefreshCaptions replaces
 * the captions set in the constructor, and SetStatus rewrites the tooltip from the number of
 * running jobs.
 */
#include "integration/Tray.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

#include "store/translation.h"

namespace halvoreen {

TrayIcon::TrayIcon(const QIcon& icon, const QString& tooltip, QObject* parent)
    : QObject(parent), title_(tooltip) {
  setObjectName(QStringLiteral("TrayIcon"));
  menu_ = new QMenu;
  menu_->setObjectName(QStringLiteral("pMenuTrayIcon"));
  showMainForm_ = menu_->addAction(QStringLiteral("Show Main Window"));
  showMainForm_->setObjectName(QStringLiteral("pMenuShowMainForm"));
  pauseAll_ = menu_->addAction(QStringLiteral("Pause all"));
  pauseAll_->setObjectName(QStringLiteral("pMenuPauseAll"));
  resumeAll_ = menu_->addAction(QStringLiteral("Resume all"));
  resumeAll_->setObjectName(QStringLiteral("pMenuResumeAll"));
  menu_->addSeparator();
  exit_ = menu_->addAction(QStringLiteral("E&xit"));
  exit_->setObjectName(QStringLiteral("pMenuExit"));
  connect(showMainForm_, &QAction::triggered, this, &TrayIcon::ShowMainWindowRequested);
  connect(pauseAll_, &QAction::triggered, this, &TrayIcon::PauseAllRequested);
  connect(resumeAll_, &QAction::triggered, this, &TrayIcon::ResumeAllRequested);
  connect(exit_, &QAction::triggered, this, &TrayIcon::ExitRequested);

  icon_ = new QSystemTrayIcon(icon, this);
  icon_->setObjectName(QStringLiteral("TrayIconData"));
  icon_->setToolTip(tooltip);
  icon_->setContextMenu(menu_);
  connect(icon_, &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason reason) {
            // Other activations, such as a single click, emit nothing; the menu opens through
            // setContextMenu.
            if (reason == QSystemTrayIcon::DoubleClick) Q_EMIT ShowMainWindowRequested();
          });
}

TrayIcon::~TrayIcon() {
  // The icon is hidden before the menu it shows is deleted.
  icon_->hide();
  delete menu_;
}

void TrayIcon::Add() { icon_->show(); }

void TrayIcon::Remove() { icon_->hide(); }

bool TrayIcon::Present() const {
  // Being visible is not enough, because without a tray the icon is shown nowhere.
  return icon_->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::RefreshCaptions() {
  showMainForm_->setText(QString::fromStdString(T("&Show main window")));
  pauseAll_->setText(QString::fromStdString(T("Pause all")));
  resumeAll_->setText(QString::fromStdString(T("Resume all")));
  exit_->setText(QString::fromStdString(T("E&xit")));
}

void TrayIcon::SetStatus(int running, const QString& speed) {
  // With running 2 and speed "1.5 MB/s" the text is the title, a line break, then "2 downloads,
  // 1.5 MB/s"; with 0 or fewer it is the title alone.
  const QString text =
      running > 0 ? QStringLiteral("%1\n%2 %3, %4")
                        .arg(title_)
                        .arg(running)
                        .arg(QString::fromStdString(T(running == 1 ? "download" : "downloads")))
                        .arg(speed)
                  : title_;
  // Set only when the text changes, so repeated calls with the same figures leave the icon
  // untouched.
  if (icon_->toolTip() != text) icon_->setToolTip(text);
}

}  // namespace halvoreen
