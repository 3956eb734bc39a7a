// The job commands of the main window: start, stop, delete, edit, select all, copy URL, the
// histogram toggle, the preferences and proxy import, sorting and the job list's pop-up.
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <filesystem>

#include "app/frmmain.h"
#include "control/engine.h"
#include "dialogs/addfile.h"
#include "dialogs/addjobs.h"
#include "dialogs/deletejob.h"
#include "dialogs/editfile.h"
#include "dialogs/editjobs.h"
#include "options/BaseOption.h"
#include "options/ImportProxy.h"
#include "store/checksum.h"
#include "store/jobrecord.h"
#include "store/numbers.h"
#include "store/settings.h"
#include "store/textforms.h"
#include "views/qt/histogrampanel.h"
#include "views/qt/infopanewidget.h"
#include "views/qt/joblistmodel.h"
#include "views/qt/joblistview.h"
#include "views/qt/localecompare.h"

namespace halvoreen {

// Shows a modal critical box that blocks until the user dismisses it.
void TfrmMain::ShowError(const std::string& text) {
  QMessageBox::critical(this, windowTitle(), QString::fromStdString(text));
}

void TfrmMain::MmenuStartClick() { StartJobs(jobList_->SelectedJobKeys()); }

void TfrmMain::MmenuStopClick() { StopJobs(jobList_->SelectedJobKeys()); }

// Returns the keys in the engine's row order. The tray's pause-all and resume-all use it.
std::vector<std::string> TfrmMain::AllJobKeys() const {
  std::vector<std::string> keys;
  for (const JobRow& row : engine_->rows().Rows()) keys.push_back(row.jobKey);
  return keys;
}

// Only jobs in kStateStop are started. The first failed start shows the error and ends the loop.
// For keys A, B, C where B fails: A runs, B's times are reported, and C is never tried.
void TfrmMain::StartJobs(const std::vector<std::string>& keys) {
  for (const std::string& key : keys) {
    if (engine_->JobState(key) != kStateStop) continue;
    if (!engine_->StartJob(key)) {
      // A schedule time that is not a time: nothing changed, the user is told.
      ShowError("'" + engine_->store().ReadJobValue(key, jobkey::kScheduleDownloadTime, "") +
                "' / '" + engine_->store().ReadJobValue(key, jobkey::kScheduleHangUpTime, "") +
                "' is not a valid time");
      return;
    }
  }
}

// Keys with a negative state are skipped. Loading jobs are left to StopJob, with no refresh here.
// Waiting jobs are set to stopped directly. Every other state only refreshes the commands, which
// has an effect only when that job's row is selected.
void TfrmMain::StopJobs(const std::vector<std::string>& keys) {
  for (const std::string& key : keys) {
    const int state = engine_->JobState(key);
    if (state < 0) continue;
    if (state == kStateLoading) {
      engine_->StopJob(key);
      continue;
    }
    if (state == kStateWait) engine_->rows().SetJobState(engine_->store(), key, kStateStop);
    RefreshCommands(key, false);
  }
}

void TfrmMain::MmenuDeleteClick() {
  // The selected rows the state table lets go: running and waiting jobs stay.
  std::vector<std::string> keys;
  // The text carries the target list to the confirmation and also carries the answer back: an
  // empty text after confirming means cancel. deleteFiles is both the default offered and the
  // answer.
  std::string text = "\r\n\r\n";
  for (int row : jobList_->SelectedRows()) {
    // The selected row numbers index the engine's rows directly, so they must be in range.
    const JobRow& r = engine_->rows().Rows()[row];
    if (!DeleteAllowed(r.state)) continue;
    keys.push_back(r.jobKey);
    text += r.texts[kColTarget] + "\r\n";
  }
  if (keys.empty()) return;
  bool deleteFiles = true;
  // When the confirmDelete hook is set, it replaces the dialog.
  if (confirmDelete) {
    confirmDelete(text, deleteFiles);
  } else {
    TfrmDeleteJob::Confirm(this, text, deleteFiles, &NoDialogOpen);
  }
  if (text.empty()) return;
  // The current job is read before deletion, while its row still exists.
  const std::string current = CurrentJob();
  // DeletingRows stays true only for the span of DeleteJobs.
  DeletingRows = true;
  // Running jobs are stopped first; their records go once their workers have ended.
  engine_->DeleteJobs(keys, deleteFiles);
  DeletingRows = false;
  // SgdFileListClick runs again when the current job was among those deleted or when nothing is
  // left selected.
  if (std::find(keys.begin(), keys.end(), current) != keys.end() ||
      jobList_->SelectedRows().empty())
    SgdFileListClick();
}

void TfrmMain::MmenuEditClick() {
  const std::vector<int> rows = jobList_->SelectedRows();
  if (rows.empty()) return;
  const auto& all = engine_->rows().Rows();
  auto target = [&](int row) { return std::string(TrimBlanks(all[row].texts[kColTarget])); };
  if (rows.size() == 1) {
    // A single row is edited only when it is stopped and its target is not blank after trimming.
    // Otherwise the click does nothing.
    if (all[rows[0]].state == kStateStop && !target(rows[0]).empty()) {
      OpenEditJobDialog(this, *engine_, all[rows[0]].jobKey, &NoDialogOpen,
                        [this](const std::string& key) {
                          // The row is looked up again from the key when the dialog reports back,
                          // because row numbers can change while it is open.
                          const int row = engine_->RowIndexOf(key);
                          if (row >= 0) ShowJobDetails(row);
                        });
    }
    return;
  }
  // Several rows: the batch edit, when all of them are stopped.
  OpenEditJobsDialog(
      this, *engine_, [this] { return jobList_->SelectedJobKeys(); }, &NoDialogOpen,
      [this] {
        const QModelIndex focused = jobList_->currentIndex();
        // Details show for the focused row, or -1 when no row has focus.
        ShowJobDetails(focused.isValid() ? focused.row() : -1);
      });
}

void TfrmMain::MmenuAddClick() {
  // Only one dialog at a time. The selection is cleared so that the new row ends up as the only
  // one selected.
  if (!NoDialogOpen) return;
  jobList_->clearSelection();
  OpenAddJobDialog(this, *engine_, handOff, &NoDialogOpen, [this](const std::string&, int row) {
    jobList_->SelectRow(row);
    jobList_->scrollTo(jobModel_->index(row, 0));
    ShowJobDetails(row);
  });
}

void TfrmMain::MmenuAddJobsClick() {
  jobList_->clearSelection();
  TfrmAddJobs* dialog = OpenAddJobsDialog(
      this, *engine_, handOff, &NoDialogOpen,
      [this](int row) {
        jobList_->SelectRow(row);
        jobList_->scrollTo(jobModel_->index(row, 0));
      },
      [this] {
        if (engine_->rows().RowCount() > 0) ShowJobDetails(engine_->rows().RowCount() - 1);
      });
  // The dialog is opened with handOff still filled. The batch fields are reset only after it has
  // read them.
  if (!handOff.BatchListMode) return;
  // The dialog has taken the hand-off.
  handOff.PendingBatchReferer.clear();
  dialog->raise();
  dialog->activateWindow();
  handOff.BatchListMode = false;
}

void TfrmMain::MmenuSelectAllClick() { jobList_->SelectAllRows(); }

void TfrmMain::MmenuHistogramBarClick() {
  // Any stored value other than exactly 1 turns the bar on. A stored 2, for example, gives show =
  // true and writes "1".
  const bool show = engine_->settings().HistogramBar != 1;
  const std::string value = show ? "1" : "0";
  WriteSetting(files_.settingsFile, kBaseOption, "HistogramBar", value);
  engine_->ReloadSettings();
  histogram_->setVisible(show);
  action(QStringLiteral("MmenuHistogramBar"))->setChecked(show);
}

void TfrmMain::MmenuSizeUnitsClick() {
  // The toggle starts from the model's own state, not from the settings file.
  const bool on = !jobModel_->sizeUnits();
  WriteSetting(files_.settingsFile, "View", "SizeUnits", on ? "1" : "0");
  jobModel_->SetSizeUnits(on);
  action(QStringLiteral("MmenuSizeUnits"))->setChecked(on);
}

Settings TfrmMain::ReloadSettings() {
  engine_->ReloadSettings();
  const Settings s = engine_->settings();
  // The histogram timer never runs faster than once per second. A stored 250 ms becomes 1000 ms.
  timerHistogram_->setInterval(std::max(s.HistogramIntervalMs, 1000));
  return s;
}

void TfrmMain::MmenuPreferencesClick() {
  auto* dialog = new TFrmBaseOption(
      files_.settingsFile, [this] { return ReloadSettings(); }, infoPane_->font(), this);
  ShowWithoutWaiting(dialog, this, &NoDialogOpen);
}

void TfrmMain::MmenuImportProxyClick() {
  std::error_code ec;
  std::string temp = std::filesystem::temp_directory_path(ec).string();
  // When no temporary directory can be found, /tmp is used.
  if (ec) temp = "/tmp";
  ShowWithoutWaiting(new TFrmImportProxy(files_.settingsFile, temp, this), this, &NoDialogOpen);
}

void TfrmMain::pMenuFileListCopyURLClick() {
  const std::vector<int> rows = jobList_->SelectedRows();
  if (rows.empty()) return;
  // Only the first selected row's target is copied.
  QApplication::clipboard()->setText(
      QString::fromStdString(engine_->rows().Rows()[rows[0]].texts[kColTarget]));
}

void TfrmMain::pMenuFileListPopup(const QPoint& globalPos, bool show) {
  SgdFileListClick();
  // Each pop-up entry copies the text, enabled state and icon of its twin action, so it mirrors
  // that action's current state.
  for (const auto& [name, twin] : twins_) {
    QAction* entry = action(name);
    entry->setText(twin->text());
    entry->setEnabled(twin->isEnabled());
    entry->setIcon(twin->icon());
  }
  const std::vector<int> rows = jobList_->SelectedRows();
  const JobRow* row = rows.size() == 1 ? &engine_->rows().Rows()[rows[0]] : nullptr;
  // Enabled only for exactly one selected job that is finished and has an expected checksum in its
  // record.
  action(QStringLiteral("pMenuVerifyChecksum"))
      ->setEnabled(row && row->state == kStateDone &&
                   ExpectedChecksum(JobRecordView(engine_->store(), row->jobKey)).has_value());
  RefreshOpenCommands();
  // With show false, the entries are refreshed without opening the menu.
  if (show) menuFileListPopup_->popup(globalPos);
}

void TfrmMain::SgdFileListColumnClick(int column) {
  SortRowsByColumn(engine_->rows(), column);
  const SortState& sort = engine_->rows().sortState();
  // The sort indicator is taken from the engine's sort state after sorting, not from the clicked
  // column.
  jobList_->horizontalHeader()->setSortIndicator(
      sort.column, sort.ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

}  // namespace halvoreen
