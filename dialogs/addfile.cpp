/*
 * Fills the shared job dialog for one new job and commits it. FillDialog takes one copy of the
 * settings, prefers the hand-off texts when their address is not blank and falls back to the
 * clipboard, then wires three name boxes to ShowSavedAs. Commit collects the job, finds an unused
 * key, writes the record and row, reports them through the hook and queues the job when asked.
 * OpenAddJobDialog refuses while another dialog holds *noDialogOpen, then opens the dialog
 * modeless.
 */
#include "dialogs/addfile.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>

#include "control/engine.h"
#include "dialogs/spinedit.h"
#include "dialogs/updown.h"
#include "store/address.h"
#include "store/inidocument.h"
#include "store/jobstate.h"
#include "store/jobstore.h"
#include "store/translation.h"
#include "workers/targetname.h"

namespace halvoreen {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

TFrmAddFile::TFrmAddFile(Engine& engine, HandOffTexts pending, QWidget* parent)
    : TJobDialog(engine, true, parent), pending_(std::move(pending)) {
  setObjectName(QStringLiteral("FrmAddFile"));
  setWindowTitle(QStringLiteral("Add Job"));
}

void TFrmAddFile::FillDialog() {
  TranslateCaptions("Add Job");
  // The split count runs from 1 to 10.
  UpdSplit->SetRange(1, 10);
  // One copy of the settings; later changes to them do not reach this dialog.
  const Settings s = engine_.settings();
  edtsplit->setText(QString::number(s.MaxSplit));
  EdtPriority->setText(QString::number(s.Priority));
  // The setting is text: only "1" ticks the box, any other value leaves it clear.
  Cboxatonce->setChecked(s.atonce == "1");
  FillProxyBoxes();
  // A hand-off wins only when its address has something besides blanks; then note and referer come
  // with it. Otherwise the clipboard text goes in as it is, unchecked.
  if (!TrimBlanks(pending_.PendingUrl).empty()) {
    EdtUrl->setText(Q(pending_.PendingUrl));
    edtnote->setText(Q(pending_.PendingNote));
    EdtReferer->setText(Q(pending_.PendingReferer));
  } else {
    EdtUrl->setText(QApplication::clipboard()->text());
  }
  edtdir->setText(Q(s.DownloadDir));
  SEdtTimeout->setValue(s.Timeout);
  SedtDelay->setValue(s.Delay);
  SedtBuffer->setValue(s.Buffer);
  SedtMaxSpeed->setValue(0);
  SplitTime(s.ScheduleDownloadTime, EdtSDh, EdtSDm);
  SplitTime(s.ScheduleHangUpTime, EdtSHh, EdtSHm);
  CboxSD->setChecked(s.ScheduleDownload);
  CboxSH->setChecked(s.ScheduleHangUp);
  // Only an empty referer takes the settings default; a hand-off referer of blanks stays.
  if (EdtReferer->text().isEmpty()) EdtReferer->setText(Q(s.HttpReferer));
  SetUserAgents({s.HttpUserAgent});
  EdtUrl->setFocus();
  // Connected after the boxes are filled, so the setText calls above fire nothing; the single call
  // below shows the first state.
  for (QLineEdit* box : {edtdir, edtfilename, edtserverfilename})
    connect(box, &QLineEdit::textChanged, this, [this] { ShowSavedAs(); });
  ShowSavedAs();
}

void TFrmAddFile::ShowSavedAs() {
  NewJob job;
  job.saveTo = edtdir->text().toStdString();
  job.rename = TrimBlanks(edtfilename->text().toStdString());
  const std::string serverName = edtserverfilename->text().toStdString();
  // The server name counts only when "Rename" is blank; it is percent-decoded, then passed through
  // SafeFileName.
  if (job.rename.empty() && !TrimBlanks(serverName).empty())
    job.rename = SafeFileName(PercentDecode(serverName));
  const std::string chosen = NewJobFileName(engine_.store(), std::string(), job);
  // Shown only when a name is wanted and NewJobFileName returned another one; the text is
  // refreshed even while hidden.
  LblSavedAs->setVisible(!job.rename.empty() && chosen != job.rename);
  LblSavedAs->setText(QString::fromStdString(T("Saved as") + ": " + chosen));
}

void TFrmAddFile::Commit() {
  const NewJob job = CollectJob();
  JobStore& store = engine_.store();
  std::string jobKey = MakeJobKeyNow();
  // A key is an identity: a job made within the same millisecond as another takes the next one.
  while (store.HasJob(jobKey)) jobKey = BatchJobKey(jobKey, 1);
  const int row = WriteNewJob(store, engine_.rows(), jobKey, job);
  // The row is the index WriteNewJob returned for the new record.
  if (onAdded_) onAdded_(jobKey, row);
  // The scheduler starts it when a slot is free.
  if (job.atonce) engine_.SetJobState(jobKey, kStateWait);
  PconOption->setCurrentIndex(0);
  accept();
}

TFrmAddFile* OpenAddJobDialog(QWidget* mainWindow, Engine& engine, const HandOffTexts& pending,
                              bool* noDialogOpen, JobAddedHook onAdded) {
  // A null flag skips this check; a cleared one means a dialog is already open, and nothing opens.
  if (noDialogOpen && !*noDialogOpen) return nullptr;
  auto* dialog = new TFrmAddFile(engine, pending, mainWindow);
  dialog->SetAddedHook(std::move(onAdded));
  dialog->OpenModeless(mainWindow, noDialogOpen);
  return dialog;
}

}  // namespace halvoreen
