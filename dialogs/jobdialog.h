#pragma once
// What the add-job and edit-job dialogs share: the four pages with every control (named as the
// program names them), the 20 proxy boxes with their "S" buttons, the ten mirror boxes, the
// time boxes sharing their up-down controls, the address parser wired to the Authorization
// fields, "Advanced", the folder button, and the bookkeeping of a dialog that is shown without
// waiting (main window disabled, NoDialogOpen cleared while open, freed when closed).

#include <QDialog>
#include <QPointer>
#include <QString>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "control/newjob.h"
#include "dialogs/proxychoosers.h"
#include "store/jobaddress.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace halvoreen {

class Engine;
class TSpinEdit;
class TUpDown;

// The parse status when the address is acceptable.
inline constexpr char kCanAdd[] = "CanAdd";

// The identity with the service behind qvd:// links. There is no such account on this
// platform: links log in with the placeholder credentials an address without user gets.
LinkAccount LinkServiceAccount();

class TJobDialog : public QDialog {
  Q_OBJECT
 public:
  // Shows the dialog without waiting: the main window is disabled and *noDialogOpen cleared until
  // the dialog closes; the dialog frees itself then.
  void OpenModeless(QWidget* mainWindow, bool* noDialogOpen);

  // The parse status: empty until the URL box is first left, then "CanAdd" or the translated
  // problem of the last parse.
  const QString& ParseStatus() const { return status_; }

  // Handlers (public so that the opener and tests can run them as the user would).
  void EdtUrlExit();
  virtual void CboxAdvOptionClick();
  void BedtOpenDirClick();
  virtual void btnOKClick();

 protected:
  // adding: the add dialog (duplicate test, trailing "/" dropped, stays on top); otherwise the
  // edit dialog (credentials kept).
  TJobDialog(Engine& engine, bool adding, QWidget* parent);
  ~TJobDialog() override;

  // Filled once, at the first show, by the dialog itself.
  virtual void FillDialog() = 0;
  // "OK" once the status is "CanAdd".
  virtual void Commit() = 0;
  // Runs after the dialog has closed and the main window is enabled again.
  virtual void Closed() {}
  // The control that has the focus once the dialog is filled.
  virtual QWidget* FirstFocus() const;

  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

  // Shared steps of filling.
  void TranslateCaptions(const char* windowCaption);
  // Items: the names of "ProxyList" in file order, then "Direct Connection"; each column selects
  // the last name equal to its default.
  void FillProxyBoxes();
  // "hh:mm" into an hour box and at most two minute characters, split at the first ":".
  static void SplitTime(const std::string& time, QLineEdit* hours, QLineEdit* minutes);
  void SetUserAgents(const std::vector<std::string>& added);
  void SetSplitEnabled(bool enabled);

  // ParseJobAddress of the dialog: parses address into the six Authorization fields, sets the
  // status on a problem and applies the link rules (one connection, retry delay).
  void ParseIntoFields(const QString& address);
  // The record as the controls hold it.
  NewJob CollectJob() const;
  // The error box of "OK": caption "Error", the address (or its replacement when blank), a new
  // line and the status.
  void ShowStatusError(const QString& firstLine);

  Engine& engine_;
  const bool adding_;
  QString status_;

 public:
  // Controls, named as the program names them.
  QTabWidget* PconOption = nullptr;
  QWidget* TsGeneral = nullptr;
  QWidget* TsMultiProxy = nullptr;
  QWidget* TsMultiUrl = nullptr;
  QWidget* TsConnection = nullptr;
  QGroupBox* GboxFile = nullptr;
  QLineEdit* EdtUrl = nullptr;
  QLineEdit* edtdir = nullptr;
  QPushButton* BedtOpenDir = nullptr;
  QLineEdit* edtfilename = nullptr;
  QLineEdit* edtnote = nullptr;
  // The add dialog's note of the free name a new job gets when its own is taken; hidden else.
  QLabel* LblSavedAs = nullptr;
  QCheckBox* CboxAdvOption = nullptr;
  QGroupBox* GboxAuthorization = nullptr;
  QLineEdit* edtusername = nullptr;
  QLineEdit* edtpassword = nullptr;
  QLineEdit* edtserver = nullptr;
  QLineEdit* edtport = nullptr;
  QLineEdit* edtserverpath = nullptr;
  QLineEdit* edtserverfilename = nullptr;
  QGroupBox* GboxMisc = nullptr;
  QLineEdit* edtsplit = nullptr;
  TUpDown* UpdSplit = nullptr;
  QLineEdit* EdtPriority = nullptr;
  TUpDown* updpriority = nullptr;
  QCheckBox* Cboxatonce = nullptr;
  QGroupBox* GboxProxy = nullptr;
  std::array<QComboBox*, 20> CBxProxy{};  // 0-9 http, 10-19 ftp
  std::array<QPushButton*, 20> CBtnSameProxy{};
  QGroupBox* GboxUrl = nullptr;
  std::array<QLineEdit*, 10> EdtMUrl{};
  TSpinEdit* SEdtTimeout = nullptr;
  TSpinEdit* SedtDelay = nullptr;
  TSpinEdit* SedtBuffer = nullptr;
  TSpinEdit* SedtMaxSpeed = nullptr;  // the job's own speed limit, KiB/s; 0: none
  QGroupBox* GboxHttp = nullptr;
  QLineEdit* EdtReferer = nullptr;
  QComboBox* CBoxUserAgent = nullptr;
  QGroupBox* GboxSchedule = nullptr;
  QCheckBox* CboxSD = nullptr;
  QLineEdit* EdtSDh = nullptr;
  QLineEdit* EdtSDm = nullptr;
  TUpDown* UpDownSD = nullptr;
  QCheckBox* CboxSH = nullptr;
  QLineEdit* EdtSHh = nullptr;
  QLineEdit* EdtSHm = nullptr;
  TUpDown* UpDownSH = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btncancel = nullptr;

 private:
  // jobdialog_build.cpp
  void BuildControls();
  QWidget* BuildGeneralPage();
  QWidget* BuildProxyPage();
  QWidget* BuildUrlPage();
  QWidget* BuildConnectionPage();
  QLabel* Caption(QWidget* parent, const char* name, const char* text);

  void TimeBoxEnter(QLineEdit* box);
  void SetAuthorizationEnabled(bool enabled);
  void Finish();

  ProxyChoosers proxies_;
  std::vector<std::pair<QObject*, QString>> captions_;  // control -> source text
  QPointer<QWidget> mainWindow_;
  bool* noDialogOpen_ = nullptr;
  bool deleteWhenClosed_ = false;
  bool filled_ = false;
  bool finished_ = false;
};

}  // namespace halvoreen
