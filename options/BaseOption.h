#pragma once
// The preferences dialog (TFrmBaseOption): the program-wide settings of section "BaseOption" on
// the tabs "General", "Visual" and "Schedule", and the proxy list on "Proxy". Every activation
// refills the settings tabs from the settings file, so edits not yet stored go; "OK" writes the
// settings in their order and has the program reload them; "Cancel" writes none of them. The
// proxy tab stores each change at once, whatever closes the dialog.
// BaseOption.cpp: life cycle and the settings tabs; BaseOption_proxy.cpp: the proxy tab.

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "options/optionsdialog.h"
#include "store/settings.h"

class QCheckBox;
class QLineEdit;
class QTimeEdit;

namespace Ui {
class TFrmBaseOption;
}

namespace halvoreen {

class TFrmBaseOption : public QDialog {
  Q_OBJECT
 public:
  // Reads the settings file into the program's current settings and returns them; the program
  // applies at once what it holds (the histogram's sampling interval).
  using ReloadSettings = std::function<Settings()>;
  // Opens the folder chooser on folder; the choice comes back in it.
  using ChooseFolder = std::function<void(QWidget* parent, std::string& folder)>;

  // gridFont: the font of the main window's information list, which the proxy list takes.
  TFrmBaseOption(std::string settingsFile, ReloadSettings reload, const QFont& gridFont,
                 QWidget* parent = nullptr);
  ~TFrmBaseOption() override;

  OptionsMessages messages = OptionsMessages::Boxes();
  // The folder chooser of the program unless replaced.
  ChooseFolder chooseFolder;

  // Handlers, public so that the opener and tests can run them as the user would.
  void FormActivate();
  void BedtOpenDirClick();
  void btnOKClick();
  void FillProxyGrid();
  void BtnProxyAddClick();
  void BtnProxyEditClick();
  void BtnProxyDeleteClick();
  // False when the entry was not stored (a field the stored form cannot hold, a write failure).
  bool BtnProxyOKClick();
  void BtnProxyCancelClick();
  void SgridProxySelectCell(int row);
  void cboxdfhttpClick();
  void cboxdfftpClick();

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // BaseOption.cpp
  void SetUpSpeedLimit();
  void FillSettingsTabs();
  Settings CollectSettings();
  void TimeBoxEnter(QLineEdit* box);
  void WarnNotWritten();
  void FormClose();
  // BaseOption_proxy.cpp
  void SetUpProxyTab();
  void ResetProxyEditor();
  void SetProxyEditing(bool editing);
  void DefaultBoxClick(QCheckBox* box, const char* key);
  int SelectedProxyRow() const;
  QString ProxyRowName(int row) const;

  std::unique_ptr<Ui::TFrmBaseOption> ui_;
  // The speed limit's boxes on the "Schedule" tab.
  class TSpinEdit* maxSpeed_ = nullptr;
  QCheckBox* limitWindow_ = nullptr;
  QTimeEdit* limitFrom_ = nullptr;
  QTimeEdit* limitTo_ = nullptr;
  class TSpinEdit* limitWindowSpeed_ = nullptr;
  std::string settingsFile_;
  ReloadSettings reload_;
  QFont gridFont_;
  Settings settings_;
  std::unique_ptr<FormCaptions> captions_;
  // The folder chosen in the folder chooser, put into the box after the refill that follows.
  std::optional<std::string> chosenFolder_;
  // The name of the entry whose edit is open (empty for a new entry).
  std::string editedName_;
  bool shown_ = false;
  // Activation came back from one of this dialog's own message boxes: nothing to refill.
  bool lostToOwnMessage_ = false;
};

}  // namespace halvoreen
