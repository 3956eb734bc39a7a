// The main window's part in a done download: "Open file" and "Open folder" of a done job, the
// double click on a done row, and the desktop notification at a job's end.

#include <QAction>
#include <QFileInfo>

#include "app/frmmain.h"
#include "control/engine.h"
#include "integration/donenotice.h"
#include "integration/openlocal.h"
#include "store/jobrecord.h"
#include "store/jobstate.h"
#include "store/settings.h"
#include "store/translation.h"
#include "views/qt/joblistmodel.h"
#include "views/qt/joblistview.h"
#include "workers/halt.h"

namespace halvoreen {

namespace {

// Translates the text and converts it for Qt widgets.
QString Tr(const char* text) { return QString::fromStdString(T(text)); }

}  // namespace

// Any earlier notice object is deleted, so a second call binds the notices to the new bus. Both
// buttons act only if the path is still a regular file, since the file may have been moved or
// deleted after the notice was shown.
void TfrmMain::SetDesktopBus(const QDBusConnection& bus) {
  desktopBus_ = bus;
  delete notices_;
  notices_ = new DoneNotices(desktopBus_, this);
  connect(notices_, &DoneNotices::OpenRequested, this, [](const QString& path) {
    if (QFileInfo(path).isFile()) OpenLocalFile(path);
  });
  connect(notices_, &DoneNotices::FolderRequested, this, [this](const QString& path) {
    if (QFileInfo(path).isFile()) OpenLocalFolder(desktopBus_, path, this);
  });
}

// Gives a file only for exactly one selected row that is in range and Done, and whose local file
// exists as a regular file. In every other case it gives an empty string.
QString TfrmMain::DoneFileOfSelection() const {
  const std::vector<int> rows = jobList_->SelectedRows();
  const auto& all = engine_->rows().Rows();
  if (rows.size() != 1 || rows[0] >= static_cast<int>(all.size())) return {};
  const JobRow& row = all[rows[0]];
  if (row.state != kStateDone) return {};
  const QString file =
      QString::fromStdString(JobRecordView(engine_->store(), row.jobKey).LocalFile());
  return !file.isEmpty() && QFileInfo(file).isFile() ? file : QString();
}

void TfrmMain::RefreshOpenCommands() {
  // Both commands share one test, and each click tests again, so a file removed after enabling
  // does nothing.
  const bool open = !DoneFileOfSelection().isEmpty();
  action(QStringLiteral("pMenuOpenFile"))->setEnabled(open);
  action(QStringLiteral("pMenuOpenFolder"))->setEnabled(open);
}

void TfrmMain::pMenuOpenFileClick() {
  const QString file = DoneFileOfSelection();
  if (!file.isEmpty()) OpenLocalFile(file);
}

void TfrmMain::pMenuOpenFolderClick() {
  const QString file = DoneFileOfSelection();
  if (!file.isEmpty()) OpenLocalFolder(desktopBus_, file, this);
}

void TfrmMain::SgdFileListDoubleClick() {
  if (jobList_->SelectedRows().empty()) return;
  // A done row opens its file; any other row (or a done one whose file is gone) its editor.
  if (!DoneFileOfSelection().isEmpty())
    pMenuOpenFileClick();
  else
    MmenuEditClick();
}

void TfrmMain::MmenuNotificationsClick() {
  // A missing setting reads as "1", so notifications are on until they are turned off; only "0"
  // means off.
  const bool on = !NotificationsOn();
  WriteSetting(files_.settingsFile, "View", "Notifications", on ? "1" : "0");
  action(QStringLiteral("MmenuNotifications"))->setChecked(on);
}

bool TfrmMain::NotificationsOn() const {
  return ReadSetting(files_.settingsFile, "View", "Notifications", "1") != "0";
}

void TfrmMain::NotifyJobEnd(const std::string& jobKey, int state, HaltReason reason) {
  // Nothing is shown without a notice object, while the window is closing, or with notifications
  // off.
  if (!notices_ || closing_ || !NotificationsOn()) return;
  const JobRecordView job(engine_->store(), jobKey);
  const QString file = QString::fromStdString(job.LocalFile());
  const QString name = QFileInfo(file).fileName();
  if (state == kStateDone) {
    const QFileInfo info(file);
    const QString size = JobListModel::UnitsText(std::to_string(info.size()), false);
    notices_->Done(file, Tr("Download complete"), name + QStringLiteral(" (") + size + u')',
                   Tr("Open"), Tr("Open folder"));
  } else if (reason != HaltReason::kNone && reason != HaltReason::kUserStop) {
    notices_->Failed(Tr("Download failed"),
                     name + QStringLiteral(": ") + QString::fromStdString(T(HaltText(reason))));
  }
}

}  // namespace halvoreen
