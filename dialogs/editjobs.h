#pragma once
// The batch edit dialog (TFrmEditJobs): the multi-job variant of the edit dialog, with its pages
// and controls. Every field starts empty; "OK" writes only the fields filled in, to every
// selected job that is stopped, and a new folder takes each job's partial file along.

#include <functional>
#include <string>
#include <vector>

#include "dialogs/jobdialog.h"

namespace halvoreen {

struct BatchEdit;

class TFrmEditJobs : public TJobDialog {
  Q_OBJECT
 public:
  // selectedJobs: the job keys of the job list's selected rows in list order, asked at "OK".
  TFrmEditJobs(Engine& engine, std::function<std::vector<std::string>()> selectedJobs,
               QWidget* parent = nullptr);

  // Runs when the dialog has closed (the opener shows the focused row's details again).
  std::function<void()> onClosed;

  void CboxAdvOptionClick() override;
  void btnOKClick() override;
  void ChkScheduleClick();
  // The fields as "OK" writes them.
  BatchEdit CollectEdit() const;

  QCheckBox* ChkSchedule = nullptr;

 protected:
  void FillDialog() override;
  void Commit() override {}
  void Closed() override;
  QWidget* FirstFocus() const override;

 private:
  std::function<std::vector<std::string>()> selectedJobs_;
};

// The "&Edit" command for several selected rows: opens the dialog without waiting when every
// selected row is stopped and the first one's Target is not blank. Returns the dialog or nullptr.
TFrmEditJobs* OpenEditJobsDialog(QWidget* mainWindow, Engine& engine,
                                 std::function<std::vector<std::string>()> selectedJobs,
                                 bool* noDialogOpen, std::function<void()> onClosed);

}  // namespace halvoreen
