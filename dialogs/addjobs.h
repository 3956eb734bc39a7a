#pragma once
// The batch dialog (TfrmAddJobs): many jobs in one step. Sequence mode generates addresses from
// a begin part, a running number or letter and an end part; list mode shows handed-over
// addresses with their file name, suffix, comment and host, filtered by host and suffix. "OK"
// turns the rows into stopped jobs a slice at a time, so the windows keep painting. The rows and
// their rules are the engine's BatchList; the commit is the engine's BatchCommit.

#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>

#include "control/handoff.h"
#include "dialogs/proxychoosers.h"
#include "views/batchlist.h"

class QTimer;

namespace Ui {
class TfrmAddJobs;
}

namespace halvoreen {

class BatchCommit;
class BatchListModel;
class Engine;

class TfrmAddJobs : public QDialog {
  Q_OBJECT
 public:
  // pending: the hand-off, copied now; its BatchListMode decides the mode.
  TfrmAddJobs(Engine& engine, const HandOffTexts& pending, QWidget* parent = nullptr);
  ~TfrmAddJobs() override;

  // Shows the dialog without waiting: the main window is disabled and *noDialogOpen cleared
  // until it closes; it frees itself then.
  void OpenModeless(QWidget* mainWindow, bool* noDialogOpen);

  // Runs after each slice of "OK" with the job-list row of the last job added (the opener
  // selects it and scrolls to it).
  std::function<void(int row)> onRowsAdded;
  // Runs once the dialog has closed and the main window is enabled again.
  std::function<void()> onClosed;

  bool listMode() const { return list_.listMode(); }
  const BatchList& list() const { return list_; }
  bool committing() const { return commit_ != nullptr; }
  // The referring page of the handed-over list (empty in sequence mode).
  const std::string& referer() const { return referer_; }

  // Handlers, public so that the opener and tests can run them as the user would.
  void RbtnDigitClick();
  void RbtnLetterClick();
  void BtnGenerateClick();
  void BtnClearClick();
  void BedtOpenDirClick();
  void btnOKClick();
  void LviewJobsColumnClick(int column);
  void LviewUrlServerChange(int index);
  void LviewUrlSuffixChange(int index);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void FormShow();
  void FillListMode();
  void ShowTicks();
  void CommitSlice();
  // "Jobs added: n", the duplicates passed over and, when any, the addresses refused.
  static QString CommitOutcome(const BatchCommit& commit);
  void Finish();

  Engine& engine_;
  std::unique_ptr<Ui::TfrmAddJobs> ui_;
  HandOffTexts pending_;
  std::string referer_;
  BatchList list_;
  BatchListModel* model_ = nullptr;
  ProxyChoosers proxies_;
  std::unique_ptr<BatchCommit> commit_;
  QTimer* commitTimer_ = nullptr;
  QPointer<QWidget> mainWindow_;
  bool* noDialogOpen_ = nullptr;
  bool deleteWhenClosed_ = false;
  bool shown_ = false;
  bool finished_ = false;
  bool syncing_ = false;
};

// The batch command: the dialog opens without waiting, in list mode with the hand-off lists when
// pending.BatchListMode is set. Returns the open dialog.
TfrmAddJobs* OpenAddJobsDialog(QWidget* mainWindow, Engine& engine, const HandOffTexts& pending,
                               bool* noDialogOpen, std::function<void(int row)> onRowsAdded,
                               std::function<void()> onClosed);

}  // namespace halvoreen
