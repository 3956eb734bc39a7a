#pragma once
// The proxy import dialog (TFrmImportProxy): adds the proxies of a text file, or of the list
// whose address the setting ProxyListUrl names, to the proxy list, one entry a line. The web
// list is fetched on a thread of its own into a private temporary file, so the window keeps
// answering; "Close" and the import buttons stay disabled until an import has ended.

#include <QDialog>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "options/optionsdialog.h"

namespace Ui {
class TFrmImportProxy;
}

namespace halvoreen {

struct ProxyListFetch;

// What the file box holds while the web list is being imported: it stands for that list's
// temporary file.
inline constexpr char kTemporaryFileMask[] = "********";

class TFrmImportProxy : public QDialog {
  Q_OBJECT
 public:
  // tempFolder: where the web list's private temporary file is made.
  TFrmImportProxy(std::string settingsFile, std::string tempFolder, QWidget* parent = nullptr);
  ~TFrmImportProxy() override;

  OptionsMessages messages = OptionsMessages::Boxes();
  // The file-open dialog unless replaced: the chosen name, empty when none.
  std::function<QString(QWidget* parent)> chooseFile;

  // Handlers, public so that the opener and tests can run them as the user would.
  void BedtOpenDirClick();
  void BtnImportProxyClick();
  void BtnProxyClick();
  // An import (from the file or the web) is under way.
  bool Busy() const { return busy_; }

 public Q_SLOTS:
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // Imports the named file; the reason when it could not be read or stored.
  std::optional<QString> ImportFile(const QString& name);
  void FetchDone(const std::shared_ptr<ProxyListFetch>& result);
  void SetBusy(bool busy);

  std::unique_ptr<Ui::TFrmImportProxy> ui_;
  std::unique_ptr<FormCaptions> captions_;
  std::string settingsFile_;
  std::string tempFolder_;
  // The web list's temporary file while it is imported (what the mask stands for).
  QString maskedSource_;
  std::thread fetch_;
  std::atomic<bool> cancel_{false};
  bool busy_ = false;
  bool shown_ = false;
};

}  // namespace halvoreen
