#pragma once
// The add-job dialog (TFrmAddFile): one address becomes a new job. Filled from the settings and
// the hand-off texts (or the clipboard); "OK" writes the record, adds the row and, with
// "Download immediately", queues the job.

#include <functional>
#include <string>

#include "control/handoff.h"
#include "dialogs/jobdialog.h"

namespace halvoreen {

// The new job's key and the index of its row, for the opener to select, show and detail it.
using JobAddedHook = std::function<void(const std::string& jobKey, int row)>;

class TFrmAddFile : public TJobDialog {
  Q_OBJECT
 public:
  // pending: the hand-off texts, copied now.
  TFrmAddFile(Engine& engine, HandOffTexts pending, QWidget* parent = nullptr);
  void SetAddedHook(JobAddedHook hook) { onAdded_ = std::move(hook); }

 protected:
  void FillDialog() override;
  void Commit() override;

 private:
  // Shows the name the job's file gets when the one it would have is taken: "Rename", else the
  // address's file name (the server may still name it otherwise).
  void ShowSavedAs();

  HandOffTexts pending_;
  JobAddedHook onAdded_;
};

// The "&Add..." command: nothing while *noDialogOpen is clear; otherwise the dialog opens with
// the main window disabled and returns at once. onAdded runs after "OK" has added the row
// (before the job is queued). Returns the open dialog, or nullptr.
TFrmAddFile* OpenAddJobDialog(QWidget* mainWindow, Engine& engine, const HandOffTexts& pending,
                              bool* noDialogOpen, JobAddedHook onAdded);

}  // namespace halvoreen
