// The main window's desktop companions: the clipboard monitor, the drop basket, the tray icon
// with minimising to it, "Help Topics" and the about box.
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QDropEvent>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>
#include <QUrl>
#include <memory>

#include "app/appinfo.h"
#include "app/frmmain.h"
#include "app/manual.h"
#include "control/engine.h"
#include "dialogs/about.h"
#include "integration/DropURL.h"
#include "integration/Tray.h"
#include "integration/clipmonitor.h"
#include "integration/dropurltarget.h"
#include "store/numbers.h"
#include "store/settings.h"
#include "store/translation.h"
#include "views/qt/programicon.h"
#include "views/qt/screenfit.h"

namespace halvoreen {
namespace {

// Returns the translation of a source text as a QString, looked up anew on each call.
QString Tr(const char* text) { return QString::fromStdString(T(text)); }

}  // namespace

// Returns null until CreateDropBasket has run.
TfrmTray* TfrmMain::dropBasket() const { return dropBasket_.data(); }

// Must run before CreateDropBasket, which uses the tray's menu. The clipboard monitor reports only
// while no dialog is open and the window is not closing.
void TfrmMain::BuildCompanions() {
  setWindowIcon(ProgramIcon());
  clipMonitor_ = new ClipboardMonitor(QApplication::clipboard(), this);
  clipMonitor_->SetDialogGate([this] { return NoDialogOpen && !closing_; });
  clipMonitor_->SetOn(engine_->settings().ClipMonitor != 0);
  connect(clipMonitor_, &ClipboardMonitor::AddressCopied, this, &TfrmMain::ClipboardAddressCopied);

  tray_ = new TrayIcon(ProgramIcon(), kAppTitle, this);
  connect(tray_, &TrayIcon::ShowMainWindowRequested, this, &TfrmMain::pMenuShowMainFormClick);
  connect(tray_, &TrayIcon::ExitRequested, this, &TfrmMain::MmenuExitClick);
  connect(tray_, &TrayIcon::PauseAllRequested, this, [this] { StopJobs(AllJobKeys()); });
  connect(tray_, &TrayIcon::ResumeAllRequested, this, [this] { StartJobs(AllJobKeys()); });
  tray_->Add();

  // Connects a named action's trigger to a member handler.
  auto on = [this](const char* name, void (TfrmMain::*handler)()) {
    connect(action(QString::fromUtf8(name)), &QAction::triggered, this,
            [this, handler] { (this->*handler)(); });
  };
  on("MmenuClipboardMonitor", &TfrmMain::MmenuClipboardMonitorClick);
  on("MmenuBrowserIntegration", &TfrmMain::MmenuBrowserIntegrationClick);
  on("MmenuDropBasket", &TfrmMain::MmenuDropBasketClick);
  on("MmenuHelpTopics", &TfrmMain::MmenuHelpTopicsClick);
  on("MmenuAbout", &TfrmMain::MmenuAboutClick);
}

// Values that are not numbers read as 0. The basket is shown only when the DropBasket setting is
// non-zero.
void TfrmMain::CreateDropBasket() {
  dropBasket_ = new TfrmTray(tray_->menu());
  connect(dropBasket_, &TfrmTray::LinkDropped, this, &TfrmMain::DropBasketLinkDropped);
  connect(dropBasket_, &TfrmTray::ShowMainWindowRequested, this, &TfrmMain::pMenuShowMainFormClick);
  const std::string& ini = files_.settingsFile;
  // A place stored on a larger or another screen is brought back where it can be reached.
  const QPoint stored(IntOr(ReadSetting(ini, "DropForm", "Left", "0"), 0),
                      IntOr(ReadSetting(ini, "DropForm", "Top", "0"), 0));
  // The first move makes geometry() hold the stored place. FitRect then pulls that place into the
  // available area.
  dropBasket_->move(stored);
  dropBasket_->move(FitRect(dropBasket_->geometry(), AvailableArea(dropBasket_)).topLeft());
  if (engine_->settings().DropBasket != 0) dropBasket_->show();
}

// When the basket exists, its current position is written.
void TfrmMain::SaveDropBasketPlace() {
  const std::string& ini = files_.settingsFile;
  if (dropBasket_) {
    WriteSetting(ini, "DropForm", "Left", std::to_string(dropBasket_->x()));
    WriteSetting(ini, "DropForm", "Top", std::to_string(dropBasket_->y()));
    return;
  }
  // Closed before its first show: the basket keeps the place the file gives it.
  for (const char* key : {"Left", "Top"})
    WriteSetting(ini, "DropForm", key,
                 std::to_string(IntOr(ReadSetting(ini, "DropForm", key, "0"), 0)));
}

void TfrmMain::LeaveCompanions() {
  clipMonitor_->Leave();
  tray_->Remove();
}

void TfrmMain::MmenuClipboardMonitorClick() {
  // The monitor turns on only when the stored value is 0. Any other value turns it off and writes
  // "0".
  const bool on = engine_->settings().ClipMonitor == 0;
  WriteSetting(files_.settingsFile, kBaseOption, "ClipMonitor", on ? "1" : "0");
  engine_->ReloadSettings();
  clipMonitor_->SetOn(on);
  action(QStringLiteral("MmenuClipboardMonitor"))->setChecked(on);
}

void TfrmMain::MmenuDropBasketClick() {
  const bool show = engine_->settings().DropBasket == 0;
  WriteSetting(files_.settingsFile, kBaseOption, "DropBasket", show ? "1" : "0");
  engine_->ReloadSettings();
  // Without a basket, only the setting and the check mark change.
  if (dropBasket_) dropBasket_->setVisible(show);
  action(QStringLiteral("MmenuDropBasket"))->setChecked(show);
}

void TfrmMain::pMenuShowMainFormClick() {
  // Clears only the minimised flag and keeps the other state bits. show() is needed because
  // minimising to the tray hides the window.
  setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  show();
  raise();
  activateWindow();
}

void TfrmMain::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange || !isMinimized() || closing_) return;
  // Without a tray nothing could bring a hidden window back: it then minimises as usual.
  if (!tray_ || !tray_->Present()) return;
  // Hiding is deferred to a later pass of the event loop. The state is checked again there, since
  // the window may have been restored in the meantime.
  QTimer::singleShot(0, this, [this] {
    if (isMinimized() && tray_->Present()) hide();
  });
}

void TfrmMain::ClipboardAddressCopied() {
  // Addresses copied while a dialog is open, or while the window is closing, are dropped.
  if (!NoDialogOpen || closing_) return;
  QApplication::alert(this);
  // No hand-off texts: the dialog takes its address from the clipboard.
  handOff.Clear();
  MmenuAddClick();
}

// The drop basket, Paste and drops on the main window all arrive here.
void TfrmMain::DropBasketLinkDropped(const QString& address, const QString& title) {
  if (address.isEmpty() || closing_) return;
  if (!NoDialogOpen) {
    // The open dialog comes to the front; the link is not kept for later.
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (qobject_cast<QDialog*>(w) && w->isVisible()) {
        w->raise();
        w->activateWindow();
      }
    }
    return;
  }
  // handOff holds the link only while MmenuAddClick runs, and is cleared afterwards.
  handOff.PendingUrl = address.toStdString();
  handOff.PendingNote = title.toStdString();
  handOff.PendingReferer.clear();
  MmenuAddClick();
  handOff.Clear();
}

// Paste takes the same path as a dropped link.
void TfrmMain::SgdFileListPaste() {
  const DroppedLink link = TDropURLTarget::ReadWithText(QApplication::clipboard()->mimeData());
  DropBasketLinkDropped(link.address, link.title);
}

// Only data TDropURLTarget accepts is taken, and always as a link.
void TfrmMain::dragEnterEvent(QDragEnterEvent* event) {
  if (!TDropURLTarget::AcceptableWithText(event->mimeData())) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::LinkAction);
  event->accept();
}

// Qt sends move and drop events only after the enter event has been accepted, so no second check
// is made here.
void TfrmMain::dragMoveEvent(QDragMoveEvent* event) {
  event->setDropAction(Qt::LinkAction);
  event->accept();
}

void TfrmMain::dropEvent(QDropEvent* event) {
  event->setDropAction(Qt::LinkAction);
  event->accept();
  const DroppedLink link = TDropURLTarget::ReadWithText(event->mimeData());
  DropBasketLinkDropped(link.address, link.title);
}

void TfrmMain::MmenuHelpTopicsClick() {
  const QString index = ManualIndexPath(QCoreApplication::applicationDirPath());
  if (index.isEmpty()) {
    // The warning lists every folder that was searched.
    QMessageBox::warning(
        this, windowTitle(),
        Tr("The manual was not found in") + QStringLiteral("\n") +
            ManualFolders(QCoreApplication::applicationDirPath()).join(QStringLiteral("\n")));
    return;
  }
  // The desktop's opener is run and watched: it starts even where no browser can be found, and
  // only its exit tells. Without it, the desktop services are asked. It belongs to no window: a
  // browser it still waits for when the program ends is not killed with it.
  auto* opener = new QProcess;
  const QUrl url = QUrl::fromLocalFile(index);
  // Both callbacks hold copies of sayNotShown, and the shared flag makes sure the warning appears
  // at most once.
  auto said = std::make_shared<bool>(false);
  auto sayNotShown = [this, index, said] {
    if (*said) return;
    *said = true;
    auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(),
                                Tr("No program to show web pages could be started. The manual is "
                                   "at") +
                                    QStringLiteral("\n") + index,
                                QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("ManualNotShownBox"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->open();
  };
  // A non-zero exit code means the opener found nothing to show the page. When the start itself
  // fails, Qt does not emit finished, so each path deletes the opener once.
  connect(opener, &QProcess::finished, this, [opener, sayNotShown](int code, QProcess::ExitStatus) {
    if (code != 0) sayNotShown();
    opener->deleteLater();
  });
  connect(opener, &QProcess::errorOccurred, this,
          [opener, url, sayNotShown](QProcess::ProcessError e) {
            // Other errors are left to the finished signal.
            if (e != QProcess::FailedToStart) return;
            if (!QDesktopServices::openUrl(url)) sayNotShown();
            opener->deleteLater();
          });
  // The opener's output goes to the program's own standard output and error.
  opener->setProcessChannelMode(QProcess::ForwardedChannels);
  opener->start(QStringLiteral("xdg-open"), {url.toString()});
}

void TfrmMain::MmenuAboutClick() {
  const QString index = ManualIndexPath(QCoreApplication::applicationDirPath());
  // The website passed to the about box is the manual's local file URL, or empty when no manual
  // was found.
  const QString website = index.isEmpty() ? QString() : QUrl::fromLocalFile(index).toString();
  TfrmAbout::Open({kAppTitle, kAppVersion, website, kContactAddress}, this, &NoDialogOpen);
}

}  // namespace halvoreen
