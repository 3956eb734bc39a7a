// The main window's end of the browser integration: the hand-off channel's messages (addresses
// from the browser's host program and from later starts of the program) and the menu entry
// that writes or removes the browsers' host manifests.
#include <QAction>
#include <QMessageBox>
#include <cstdio>

#include "app/frmmain.h"
#include "control/handoff.h"
#include "integration/channel/hostmanifest.h"
#include "integration/handoffserver.h"
#include "store/translation.h"

namespace halvoreen {

bool TfrmMain::StartHandOffChannel(const std::string& socketPath, std::string& error) {
  delete handOffServer_;
  handOffServer_ = new HandOffServer(
      [this](HandOffKind kind, const std::string& payload) {
        return HandOffReceived(kind, payload);
      },
      this);
  connect(handOffServer_, &HandOffServer::Refused, this, [](const QString& reason) {
    std::fprintf(stderr, "halvoreen: hand-off refused: %s\n", reason.toUtf8().constData());
  });
  return handOffServer_->Listen(socketPath, error);
}

HandOffReply TfrmMain::HandOffReceived(HandOffKind kind, const std::string& payload) {
  if (closing_) return HandOffReply::kBusy;
  if (kind == HandOffKind::kShow) {
    pMenuShowMainFormClick();
    return HandOffReply::kOpened;
  }
  // As with a copied-data message, the text ends at its first zero byte.
  const std::string_view text(payload.data(), std::min(payload.find('\0'), payload.size()));
  if (ParseHandOffText(text, handOff) == HandOffForm::kSingleAddress) {
    // The add-job dialog opens only while no dialog is open; it takes the texts and comes to
    // the front by itself. Opened or not, the texts are cleared.
    const bool opens = NoDialogOpen;
    MmenuAddClick();
    handOff.PendingUrl.clear();
    handOff.PendingNote.clear();
    handOff.PendingReferer.clear();
    return opens ? HandOffReply::kOpened : HandOffReply::kDropped;
  }
  // The batch dialog opens in list mode whatever dialog is open, copies the lists and clears
  // the flag and the referer.
  handOff.BatchListMode = true;
  MmenuAddJobsClick();
  handOff.PendingBatchUrls.clear();
  handOff.PendingBatchComments.clear();
  return HandOffReply::kOpened;
}

void TfrmMain::MmenuBrowserIntegrationClick() {
  if (!browserHome.empty()) {
    if (HostManifestsOn(browserHome)) {
      RemoveHostManifests(browserHome);
    } else if (const std::string failed = WriteHostManifests(browserHome, nativeHostPath);
               !failed.empty()) {
      // A browser left out cannot hand addresses over: the user is told which and why.
      auto* box =
          new QMessageBox(QMessageBox::Warning, windowTitle(),
                          QString::fromStdString(
                              T("The browser integration could not be set up for") + "\n" + failed),
                          QMessageBox::Ok, this);
      box->setObjectName(QStringLiteral("BrowserIntegrationMessage"));
      box->setAttribute(Qt::WA_DeleteOnClose);
      box->setProperty(kClosesWithWindow, true);
      box->open();
    }
  }
  // What the browsers will find, not what was meant: a manifest that could not be written
  // leaves the mark off.
  action(QStringLiteral("MmenuBrowserIntegration"))->setChecked(HostManifestsOn(browserHome));
}

}  // namespace halvoreen
