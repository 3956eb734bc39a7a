#pragma once
// The delete-job confirmation (TfrmDeleteJob): lists the addresses of the jobs to delete under
// its question and asks whether their unfinished data goes too. Modal. It stays within the
// screen: a long list scrolls between the question and the check box.

#include <QDialog>
#include <string>

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace halvoreen {

class TfrmDeleteJob : public QDialog {
  Q_OBJECT
 public:
  // dialogText: CR LF CR LF, then each address followed by CR LF. After the dialog it is empty
  // when the user cancelled; deleteFiles takes the check box's state with "OK".
  TfrmDeleteJob(std::string& dialogText, bool& deleteFiles, QWidget* parent = nullptr);

  // Opens the dialog with the main window disabled and waits for it. noDialogOpen is cleared
  // while it is open. Returns true when the jobs are to be deleted.
  static bool Confirm(QWidget* mainWindow, std::string& dialogText, bool& deleteFiles,
                      bool* noDialogOpen = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Arrange();
  void BtnOkClick();
  void BtnCancelClick();

  std::string& dialogText_;
  bool& deleteFiles_;
  QLabel* lblDeleteJob_;
  QListWidget* lstDeleteJobs_;
  QCheckBox* cboxDelUncompJob_;
  QPushButton* btnOk_;
  QPushButton* btnCancel_;
  bool arranged_ = false;
};

}  // namespace halvoreen
