// "Fix Corrupted Zip": the selected finished job's archive is tested entry by entry off the
// window's thread, with the status bar's progress bar; each damaged entry is shown with its range,
// and the damaged ranges become blocks of the job again, so that starting it fetches only them.
#include <QMessageBox>
#include <QProgressBar>

#include "app/frmmain.h"
#include "app/zipcheckrun.h"
#include "control/engine.h"
#include "store/jobrecord.h"
#include "store/translation.h"
#include "views/qt/joblistview.h"
#include "zip/ziprepair.h"

namespace halvoreen {

void TfrmMain::ShowZipMessage(bool error, const std::string& text, std::function<void()> closed) {
  auto* box = new QMessageBox(error ? QMessageBox::Critical : QMessageBox::Information,
                              QString::fromStdString(T("Fix corrupted zip file")),
                              QString::fromStdString(text), QMessageBox::Ok, this);
  box->setObjectName(QStringLiteral("FixZipMessage"));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setProperty(kClosesWithWindow, true);
  if (closed) connect(box, &QDialog::finished, this, [closed = std::move(closed)] { closed(); });
  box->open();
}

void TfrmMain::MenuFixCorruptedZipClick() {
  if (zipCheck_ || engine_->StopAll()) return;
  const std::vector<std::string> keys = jobList_->SelectedJobKeys();
  if (keys.size() != 1 || engine_->JobState(keys[0]) != kStateDone) return;
  const std::string& key = keys[0];
  // What would stop the repair afterwards is said before a long test.
  if (const std::string blocker = RepairBlocker(engine_->store(), key); !blocker.empty()) {
    ShowZipMessage(true, blocker);
    return;
  }
  zipRepairJob_ = key;
  zipProgress_->setValue(0);
  zipProgress_->show();
  ZipCheckRun::Hooks hooks;
  hooks.progress = [this](int percent) { UnZipCheckTotalPercentDone(percent); };
  hooks.damaged = [this](const ZipDamage& d, std::function<void()> shown) {
    UnZipCheckBadCRC(d, std::move(shown));
  };
  hooks.finished = [this](const ZipTestResult& r) { UnZipCheckEnded(r); };
  zipCheck_ = std::make_unique<ZipCheckRun>(loop_, JobRecordView(engine_->store(), key).LocalFile(),
                                            std::move(hooks));
  RefreshCommands(key, false);
}

void TfrmMain::UnZipCheckTotalPercentDone(int percent) { zipProgress_->setValue(percent); }

void TfrmMain::UnZipCheckBadCRC(const ZipDamage& damage, std::function<void()> shown) {
  ShowZipMessage(false, std::to_string(damage.first) + " " + std::to_string(damage.last),
                 std::move(shown));
}

void TfrmMain::UnZipCheckEnded(const ZipTestResult& result) {
  // The test thread has posted its last task; the run can go.
  zipCheck_.reset();
  const std::string key = std::move(zipRepairJob_);
  zipRepairJob_.clear();
  zipProgress_->setValue(0);
  zipProgress_->hide();
  // A job deleted meanwhile is not mentioned again.
  if (engine_->RowIndexOf(key) < 0) return;
  RefreshCommands(key, false);
  if (!result.error.empty()) {
    ShowZipMessage(true, result.error);
    return;
  }
  if (result.damaged.empty()) {
    ShowZipMessage(false, NoCrcErrorText(result));
    return;
  }
  const ZipRepairOutcome outcome = engine_->ApplyZipRepair(key, result.damaged);
  if (!outcome.applied()) {
    ShowZipMessage(true, outcome.error);
    return;
  }
  if (!outcome.flushed) ShowZipMessage(true, T("The job file could not be written"));
  if (outcome.plan.mergedEntries > 0)
    ShowZipMessage(false,
                   FormatMessage(T("%d damaged entries were merged with their neighbours, so that "
                                   "every damaged byte is fetched again in at most ten blocks"),
                                 "", outcome.plan.mergedEntries));
  // The job's new map and figures on view.
  engine_->logs().SetCurrentJob("");
  const int row = engine_->RowIndexOf(key);
  jobList_->SelectRow(row);
  SgdFileListSelectItem(row);
}

}  // namespace halvoreen
