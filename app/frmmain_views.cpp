// The main window's views and the engine's notifications: selection of the job on view, the info
// pane, the block map and log pane of that job, and the scheduler and histogram timers.
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>

#include "app/frmmain.h"
#include "control/engine.h"
#include "control/scheduler.h"
#include "integration/Tray.h"
#include "store/jobrecord.h"
#include "store/numbers.h"
#include "store/translation.h"
#include "views/blockmap.h"
#include "views/infopane.h"
#include "views/qt/blockmapview.h"
#include "views/qt/histogrampanel.h"
#include "views/qt/infopanewidget.h"
#include "views/qt/joblistmodel.h"
#include "views/qt/joblistview.h"
#include "views/qt/logpane.h"
#include "workers/halt.h"

namespace halvoreen {

void TfrmMain::ConnectViews() {
  ViewSlotHooks hooks;
  hooks.reset = [this] { blockMap_->Reset(); };
  hooks.release = [this](int slot) { blockMap_->Release(slot); };
  engine_->rows().SetHooks(std::move(hooks));

  connect(jobList_, &JobListView::SingleRowSelected, this, &TfrmMain::SgdFileListSelectItem);
  connect(jobList_, &JobListView::EmptyAreaClicked, this, &TfrmMain::SgdFileListClick);
  connect(jobList_, &QAbstractItemView::doubleClicked, this, &TfrmMain::SgdFileListDoubleClick);
  connect(jobList_->horizontalHeader(), &QHeaderView::sectionClicked, this,
          &TfrmMain::SgdFileListColumnClick);
  connect(jobList_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    pMenuFileListPopup(jobList_->viewport()->mapToGlobal(pos));
  });
  connect(logPane_, &LogPane::ConnectionClicked, this, &TfrmMain::LogConnectionClicked);
  // The job commands follow the selection and the states of the selected rows, whatever
  // changed them (a command, the scheduler's ticks, a dialog, the end of a job).
  connect(jobList_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TfrmMain::QueueCommandRefresh);
  engine_->rows().onStateChanged = [this](int index) {
    if (jobList_->IsRowSelected(index)) QueueCommandRefresh();
  };
}

BlockKeysOf TfrmMain::BlockKeysOfJob(const std::string& jobKey) const {
  return [this, jobKey] {
    const JobStore& store = engine_->store();
    return BlockKeys{IntegerOr(store.ReadJobValue(jobKey, jobkey::kSize, "0"), 0),
                     BlockSpansOf(store, jobKey)};
  };
}

int TfrmMain::LogoNumOf(const std::string& jobKey, int fallback) const {
  return IntOr(engine_->store().ReadJobValue(jobKey, jobkey::kLogoNum, std::to_string(fallback)),
               0);
}

void TfrmMain::PostLogCommand(bool add) {
  const LogEntry entry = add ? LogAddCommand(LogoNumOf(CurrentJob(), -1)) : LogEmptyCommand();
  if (!LogStore::AcceptForPosting(entry)) return;
  // Through the loop, so that the command keeps its place after the entries posted before it.
  loop_.Post([this, entry] {
    if (engine_->StopAll()) return;
    engine_->logs().HandleEntry(entry, JobStoreLogLookup(engine_->store()));
  });
}

void TfrmMain::LogConnectionClicked(int connection) {
  engine_->logs().SetLogConnection(connection);
  logPane_->SetConnectionDown(connection);
  PostLogCommand(true);
}

void TfrmMain::SgdFileListSelectItem(int row) {
  if (engine_->StopAll() || jobList_->SelectedRows().size() != 1) return;
  if (row < 0 || row >= engine_->rows().RowCount()) return;
  const std::string key = engine_->rows().Rows()[row].jobKey;
  if (key == CurrentJob()) return;
  engine_->logs().SetCurrentJob(key);
  blockMap_->ShowSlot(LogoNumOf(key, -2), BlockKeysOfJob(key));
  ShowJobDetails(row);
  PostLogCommand(true);
}

void TfrmMain::SgdFileListClick() {
  if (!jobList_->SelectedRows().empty()) return;
  infoPane_->Clear();
  PostLogCommand(false);
  blockMap_->ShowNothing();
  engine_->logs().SetCurrentJob("");
  ShowJobDetails(-1);
}

void TfrmMain::ShowJobDetails(int row) {
  if (engine_->StopAll() || DeletingRows) return;
  if (row < 0 || row >= engine_->rows().RowCount()) {
    RefreshCommands(std::string(), true);
    return;
  }
  const JobRow& r = engine_->rows().Rows()[row];
  const std::string key = r.jobKey;
  RefreshCommands(key, true);
  FillInfoPane(r.texts[kColTarget].empty() ? std::string() : key, true);
}

void TfrmMain::FillInfoPane(const std::string& jobKey, bool all) {
  if (engine_->StopAll()) return;
  InfoValues values =
      InfoPaneValues(engine_->store(), jobKey, all ? InfoMode::All : InfoMode::ShowStat,
                     engine_->thousandsSeparator());
  if (const JobRow* row = engine_->RowOf(jobKey); row && (all || !row->failure.empty()))
    values[kInfoErrorRow] = row->failure;
  infoPane_->SetValues(values);
}

void TfrmMain::RowChanged(const std::string& jobKey) {
  if (engine_->StopAll()) return;
  const int row = engine_->RowIndexOf(jobKey);
  // Every row of the pane: the local file, its size and its date become known while the job
  // runs, not only the byte counts.
  if (row >= 0 && jobList_->IsRowSelected(row)) FillInfoPane(jobKey, true);
}

void TfrmMain::JobStarting(const std::string& jobKey) {
  blockMap_->Keep(LogoNumOf(jobKey, -1), BlockKeysOfJob(jobKey));
}

void TfrmMain::JobEnded(const std::string& jobKey, int state, HaltReason reason) {
  // A complete job's map is all downloaded: nothing of it needs keeping.
  if (state == kStateDone) blockMap_->Complete(LogoNumOf(jobKey, -1), BlockKeysOfJob(jobKey));
  // The reason of a failed run stays in sight on its row and in the info pane, not only in the
  // log of one connection.
  // A checksum mismatch's row already holds both values.
  const JobRow* row = engine_->RowOf(jobKey);
  const bool shown = reason == HaltReason::kChecksumMismatch && row && !row->failure.empty();
  if (reason != HaltReason::kNone && reason != HaltReason::kUserStop && !shown)
    engine_->rows().SetFailure(engine_->RowIndexOf(jobKey), T(HaltText(reason)));
  RowChanged(jobKey);
  NotifyJobEnd(jobKey, state, reason);
  // The ended job's slot is free now: the next waiting job takes it at once instead of at the
  // next tick. Posted, so that the end's own handlers are done before another job starts.
  loop_.Post([this] {
    if (!engine_->StopAll() && !closing_) ShowSchedulerError(scheduler_->StartNextWaiting());
  });
}

void TfrmMain::BlockMapNew(const std::string& jobKey) {
  if (engine_->StopAll()) return;
  const int64_t size = IntegerOr(engine_->store().ReadJobValue(jobKey, jobkey::kSize, "0"), 0);
  blockMap_->DrawNew(LogoNumOf(jobKey, -1), size, jobKey == CurrentJob());
}

void TfrmMain::BlockMapRedraw(const std::string& jobKey) {
  if (engine_->StopAll()) return;
  // Whatever the map kept of the job (all downloaded, once it completed) no longer holds: with
  // nothing kept, its map is drawn from the block keys ("OLD").
  const int slot = LogoNumOf(jobKey, -1);
  blockMap_->Release(slot);
  if (jobKey == CurrentJob()) blockMap_->ShowSlot(slot, BlockKeysOfJob(jobKey), false);
}

void TfrmMain::BlockMapStep(const std::string& jobKey, const std::string& name, int64_t endMark) {
  if (engine_->StopAll()) return;
  char kind = 0;
  int64_t first = 0;
  if (!ParseBlockStepName(name, kind, first)) return;
  blockMap_->Step(LogoNumOf(jobKey, -1), kind, first, endMark, jobKey == CurrentJob(),
                  BlockKeysOfJob(jobKey));
}

void TfrmMain::TimerJobScheduleTimer() { ShowSchedulerError(scheduler_->Tick()); }

void TfrmMain::ShowSchedulerError(const std::optional<std::string>& error) {
  if (!error) {
    lastSchedulerError_.clear();
    return;
  }
  // The same unreadable time stops every tick; the user is told once, not every 2.5 seconds.
  if (*error == lastSchedulerError_) return;
  lastSchedulerError_ = *error;
  auto* box = new QMessageBox(QMessageBox::Critical, windowTitle(), QString::fromStdString(*error),
                              QMessageBox::Ok, this);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

void TfrmMain::TimerHistogramTimer() {
  const SavePacer::TickResult r = engine_->HistogramTick(HistogramPanel::kChartHeight);
  histogram_->Tick(r.barHeight);
  if (jobModel_->sizeUnits() && r.bytesPerSecond > 0)
    statusPanels_[1]->setText(JobListModel::UnitsText(std::to_string(r.bytesPerSecond), true));
  else
    statusPanels_[1]->setText(QString::fromStdString(r.statusText));
  if (tray_) {
    int running = 0;
    for (const JobRow& row : engine_->rows().Rows()) running += row.state == kStateLoading;
    tray_->SetStatus(running, statusPanels_[1]->text());
  }
}

}  // namespace halvoreen
