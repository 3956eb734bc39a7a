#pragma once
// The edit-job dialog (TFrmEditFile): changes the stored settings of one stopped job (address,
// mirrors, target, comment, connections, proxies, connection settings, schedule) while its
// identity and progress stay as they are. A changed target takes the partial file along.

#include <functional>
#include <string>

#include "dialogs/jobdialog.h"

namespace halvoreen {

class TFrmEditFile : public TJobDialog {
  Q_OBJECT
 public:
  TFrmEditFile(Engine& engine, std::string jobKey, QWidget* parent = nullptr);
  const std::string& jobKey() const { return jobKey_; }
  // Runs when the dialog has closed (the opener shows the job's details again).
  std::function<void(const std::string& jobKey)> onClosed;

 protected:
  void FillDialog() override;
  void Commit() override;
  void Closed() override;

 private:
  const std::string jobKey_;
};

// The "&Edit" command for one selected job: opens the dialog without waiting when the job's row
// is in state "Stop" and its Target is not blank, with the main window disabled and
// *noDialogOpen cleared until it closes. Returns the open dialog, or nullptr.
TFrmEditFile* OpenEditJobDialog(QWidget* mainWindow, Engine& engine, const std::string& jobKey,
                                bool* noDialogOpen,
                                std::function<void(const std::string& jobKey)> onClosed);

}  // namespace halvoreen
