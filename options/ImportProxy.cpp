/*
 * Imports proxy lines from a chosen file or from the web list named by ProxyListUrl. BtnProxyClick
 * starts a thread that fetches the list into tempFolder_ and posts FetchDone back to the window's
 * thread. FetchDone puts the mask in the file box and points maskedSource_ at the fetched file,
 * then runs the same ImportFile as a local import. busy_ disables the buttons and refuses Close
 * while either import runs. The destructor raises cancel_ and waits for the thread.
 */
#include "options/ImportProxy.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

#include "control/proxylistfetch.h"
#include "store/inidocument.h"
#include "store/proxyimport.h"
#include "store/settings.h"
#include "store/translation.h"
#include "ui_ImportProxy.h"
#include "views/qt/languagefont.h"

namespace halvoreen {
namespace {

QString Tr(const char* text) { return QString::fromStdString(T(text)); }

}  // namespace

// The title bar is asked for with no other window buttons, so closing goes through Cancel, which
// reject guards.
TFrmImportProxy::TFrmImportProxy(std::string settingsFile, std::string tempFolder, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      ui_(std::make_unique<Ui::TFrmImportProxy>()),
      settingsFile_(std::move(settingsFile)),
      tempFolder_(std::move(tempFolder)) {
  ui_->setupUi(this);
  captions_ = std::make_unique<FormCaptions>(this);
  ui_->BedtOpenDir->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
  connect(ui_->BtnProxy, &QPushButton::clicked, this, &TFrmImportProxy::BtnProxyClick);
  connect(ui_->BedtOpenDir, &QToolButton::clicked, this, &TFrmImportProxy::BedtOpenDirClick);
  connect(ui_->BtnImportProxy, &QPushButton::clicked, this, &TFrmImportProxy::BtnImportProxyClick);
  connect(ui_->btncancel, &QPushButton::clicked, this, &TFrmImportProxy::reject);
}

TFrmImportProxy::~TFrmImportProxy() {
  // A fetch still running (the program is closing) is stopped; its result goes unread.
  cancel_ = true;
  if (fetch_.joinable()) fetch_.join();
}

// Captions are translated once, at the first show. The size is then fixed to fit the translated
// texts.
void TFrmImportProxy::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (shown_) return;
  shown_ = true;
  captions_->Translate();
  ui_->BtnProxy->setToolTip(Tr("HTTP Proxy") + QStringLiteral(": ") + Tr("Direct Connection"));
  ApplyLanguageFont(this);
  adjustSize();
  setFixedSize(size());
}

// While busy, Cancel and Escape are ignored, as is closing the window (closeEvent).
void TFrmImportProxy::reject() {
  if (!busy_) QDialog::reject();
}

void TFrmImportProxy::closeEvent(QCloseEvent* event) {
  if (busy_) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void TFrmImportProxy::SetBusy(bool busy) {
  busy_ = busy;
  for (QWidget* w : std::initializer_list<QWidget*>{ui_->BtnImportProxy, ui_->btncancel,
                                                    ui_->BtnProxy, ui_->BedtOpenDir})
    w->setEnabled(!busy);
}

void TFrmImportProxy::BedtOpenDirClick() {
  const QString name = chooseFile
                           ? chooseFile(this)
                           : QFileDialog::getOpenFileName(this, Tr("Open"), QDir::currentPath(),
                                                          Tr("All files") + QStringLiteral(" (*)"));
  if (!name.isEmpty()) ui_->edtdir->setText(name);
}

void TFrmImportProxy::BtnImportProxyClick() {
  if (busy_) return;
  if (const auto error = ImportFile(ui_->edtdir->text())) messages.warn(this, Tr("Error"), *error);
}

std::optional<QString> TFrmImportProxy::ImportFile(const QString& typed) {
  // The mask names the fetched file. Typed by hand with no fetch under way, maskedSource_ is empty
  // and an error results; an empty box just does nothing.
  const QString name = typed == QLatin1String(kTemporaryFileMask) ? maskedSource_ : typed;
  if (name.isEmpty()) {
    // The mask without a web import under way names no file.
    if (typed.isEmpty()) return std::nullopt;
    return Tr("No temporary file to import");
  }
  QFile file(name);
  if (!file.open(QIODevice::ReadOnly))
    return Tr("Cannot open file") + QStringLiteral(" ") + name + QStringLiteral(": ") +
           file.errorString();
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError)
    return Tr("Cannot read file") + QStringLiteral(" ") + name + QStringLiteral(": ") +
           file.errorString();
  file.close();
  const std::vector<std::string> lines =
      SplitProxyLines(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));

  // The busy state is restored rather than cleared. From FetchDone, busy_ is already true and
  // stays true until FetchDone ends; from the Import button it returns to false.
  const bool wasBusy = busy_;
  SetBusy(true);
  QProgressBar* gauge = ui_->PbarImportProxy;
  const int count = static_cast<int>(lines.size());
  gauge->setTextVisible(true);
  // An empty list is done at once; a range of 0 to 0 would show a busy bar instead.
  gauge->setRange(0, std::max(count, 1));
  gauge->setValue(0);
  // processEvents lets the bar repaint during the import. Re-entry is held off because the buttons
  // are disabled and the handlers check busy_.
  const bool stored = ImportProxyLines(settingsFile_, lines, [&](size_t i) {
    gauge->setValue(static_cast<int>(i));
    QCoreApplication::processEvents();
  });
  gauge->setValue(gauge->maximum());
  SetBusy(wasBusy);
  if (!stored)
    return Tr("The settings file cannot be written") + QStringLiteral(": ") +
           QString::fromStdString(settingsFile_);
  return std::nullopt;
}

void TFrmImportProxy::BtnProxyClick() {
  if (busy_) return;
  const std::string url =
      std::string(TrimBlanks(ReadSetting(settingsFile_, kBaseOption, "ProxyListUrl", "")));
  if (url.empty()) {
    messages.tell(this, Tr("Import Proxy"),
                  Tr("No proxy list address is set (ProxyListUrl in section BaseOption of the "
                     "settings file)"));
    return;
  }
  SetBusy(true);
  cancel_ = false;
  // The result goes into a shared_ptr so the queued lambda can be copied. cancel_ is read by the
  // fetch while the thread runs.
  fetch_ = std::thread([this, url] {
    auto result = std::make_shared<ProxyListFetch>(FetchProxyList(url, tempFolder_, cancel_));
    // Back on the window's thread; dropped when the window is gone by then.
    QMetaObject::invokeMethod(
        this, [this, result] { FetchDone(result); }, Qt::QueuedConnection);
  });
}

void TFrmImportProxy::FetchDone(const std::shared_ptr<ProxyListFetch>& result) {
  // The thread posted this call as its last step, so the join does not wait long.
  if (fetch_.joinable()) fetch_.join();
  std::optional<QString> error;
  switch (result->outcome) {
    case ProxyListFetch::Outcome::kFailed:
      error = QString::fromStdString(result->error);
      break;
    case ProxyListFetch::Outcome::kEmpty:
      break;
    case ProxyListFetch::Outcome::kFetched:
      maskedSource_ = QString::fromStdString(result->file->path());
      ui_->edtdir->setText(QLatin1String(kTemporaryFileMask));
      error = ImportFile(ui_->edtdir->text());
      ui_->edtdir->clear();
      maskedSource_.clear();
      break;
  }
  // The temporary file goes with the result.
  result->file.reset();
  SetBusy(false);
  // A failure shows a warning and a fetched list a notice. An empty list ends with no message.
  if (error)
    messages.warn(this, Tr("Error"), Tr("Error"));
  else if (result->outcome == ProxyListFetch::Outcome::kFetched)
    messages.tell(this, Tr("OK"), Tr("OK"));
}

}  // namespace halvoreen
