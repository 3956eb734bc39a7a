/*
 * Fills the shared job dialog from one stored job record and writes the edited fields back under
 * the same job key. FillDialog reads the record through JobRecordView and falls back to the
 * current settings for numbers that are missing or malformed. Commit updates the Target column,
 * moves the partial file when a rename changes the local file, rewrites the record and may set the
 * job waiting. OpenEditJobDialog opens the dialog only for a stopped job with a non-blank Target,
 * and the dialog frees itself after it closes.
 */
#include "dialogs/editfile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>

#include "control/engine.h"
#include "control/partialmove.h"
#include "dialogs/spinedit.h"
#include "dialogs/updown.h"
#include "store/cipher.h"
#include "store/inidocument.h"
#include "store/jobrecord.h"
#include "store/jobstate.h"
#include "store/numbers.h"

namespace halvoreen {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// A stored number that is not a whole number shows the current setting of the same name.
int StrictOr(const std::string& text, int setting) {
  // A value that parses but lies outside int range, such as 3000000000, also falls back to
  // setting.
  const std::optional<int64_t> n = ParseInteger(text);
  return n && *n >= INT32_MIN && *n <= INT32_MAX ? static_cast<int>(*n) : setting;
}

}  // namespace

TFrmEditFile::TFrmEditFile(Engine& engine, std::string jobKey, QWidget* parent)
    : TJobDialog(engine, false, parent), jobKey_(std::move(jobKey)) {
  setObjectName(QStringLiteral("FrmEditFile"));
  setWindowTitle(QStringLiteral("Edit Job"));
}

void TFrmEditFile::FillDialog() {
  TranslateCaptions("Edit Job");
  UpdSplit->SetRange(1, 10);
  const Settings s = engine_.settings();
  const JobRecordView rec(engine_.store(), jobKey_);

  FillProxyBoxes();
  const std::string direct(kDirectConnection);
  // CBxProxy[0..9] are the HTTP boxes and CBxProxy[10..19] the FTP boxes for connections 0 to 9. A
  // stored proxy that is not among a box's items leaves its current pick as it is, because
  // findText returns -1.
  for (int k = 0; k < 10; ++k) {
    for (auto [box, key] : {std::pair{CBxProxy[k], jobkey::kProxyHttp},
                            std::pair{CBxProxy[k + 10], jobkey::kProxyFtp}}) {
      const int at = box->findText(Q(rec.Text(ConnKey(key, k), direct)));
      if (at >= 0) box->setCurrentIndex(at);
    }
  }

  const std::string url = rec.Url();
  EdtMUrl[0]->setText(Q(url));
  for (int k = 1; k < 10; ++k) {
    // Connections that use the main address show an empty mirror box.
    const std::string mirror = rec.Text(ConnKey(jobkey::kUrl, k));
    EdtMUrl[k]->setText(mirror != url ? Q(mirror) : QString());
  }
  EdtUrl->setText(Q(url));
  edtdir->setText(Q(rec.Text(jobkey::kLocalPath)));
  edtfilename->setText(Q(rec.Text(jobkey::kLocalFileName)));
  edtusername->setText(Q(rec.Text(ConnKey(jobkey::kUser, 0))));
  edtpassword->setText(Q(rec.Text(ConnKey(jobkey::kPassword, 0))));
  edtport->setText(Q(rec.Text(ConnKey(jobkey::kPort, 0))));
  edtnote->setText(Q(rec.Text(jobkey::kNote)));
  // An enciphered link gets split 1 and hidden split and authorization controls, and its mirror
  // boxes are emptied, so those settings are not offered for it.
  if (!IsEncipheredLink(url)) {
    edtsplit->setText(Q(rec.Text(jobkey::kSplit, "0")));
    SetSplitEnabled(true);
  } else {
    edtsplit->setText(QStringLiteral("1"));
    SetSplitEnabled(false);
    for (int k = 1; k < 10; ++k) EdtMUrl[k]->clear();
  }
  EdtPriority->setText(Q(rec.Text(jobkey::kPriority)));
  Cboxatonce->setChecked(rec.Text(jobkey::kAtOnce) == "1");
  CboxSD->setChecked(rec.Text(jobkey::kScheduleDownload, "0") == "1");
  CboxSH->setChecked(rec.Text(jobkey::kScheduleHangUp, "0") == "1");
  SplitTime(rec.Text(jobkey::kScheduleDownloadTime, "23:59"), EdtSDh, EdtSDm);
  SplitTime(rec.Text(jobkey::kScheduleHangUpTime, "23:59"), EdtSHh, EdtSHm);
  // The default text is the setting itself, so a missing key also shows the setting; only
  // malformed text reaches StrictOr's fallback.
  SEdtTimeout->setValue(StrictOr(rec.Text(jobkey::kTimeout, std::to_string(s.Timeout)), s.Timeout));
  SedtDelay->setValue(StrictOr(rec.Text(jobkey::kDelay, std::to_string(s.Delay)), s.Delay));
  SedtBuffer->setValue(StrictOr(rec.Text(jobkey::kBuffer, std::to_string(s.Buffer)), s.Buffer));
  SedtMaxSpeed->setValue(StrictOr(rec.Text(jobkey::kMaxSpeed, "0"), 0));
  EdtReferer->setText(Q(rec.Text(jobkey::kReferer, s.HttpReferer)));
  // The job's own agent is added last, and SetUserAgents selects the last item, so it is the one
  // shown.
  SetUserAgents({s.HttpUserAgent, rec.Text(jobkey::kUserAgent, s.HttpUserAgent)});
  EdtUrl->setFocus();
}

void TFrmEditFile::Commit() {
  JobStore& store = engine_.store();
  engine_.SetRowText(jobKey_, kColTarget, EdtUrl->text().toStdString());
  store.AddJob(jobKey_);
  const NewJob job = CollectJob();
  const std::string rename(TrimBlanks(job.rename));
  // A rename that is blank after trimming keeps the file where it is. Otherwise the target is the
  // folder plus the name: "/dl/" and "a.zip" give "/dl/a.zip" (btnOKClick has already added the
  // trailing slash).
  if (!rename.empty()) {
    const std::string target = job.saveTo + rename;
    const std::string current = JobRecordView(store, jobKey_).LocalFile();
    // The download goes on where it stopped, under the new name.
    if (current != target) MoveJobPartialFile(store, jobKey_, current, target);
  }
  WriteJobRecord(store, jobKey_, job);
  // accept() triggers Finish, but deleteLater keeps the object alive, so job and jobKey_ are still
  // usable on the next line.
  accept();
  if (job.atonce) engine_.SetJobState(jobKey_, kStateWait);
}

void TFrmEditFile::Closed() {
  if (onClosed) onClosed(jobKey_);
}

TFrmEditFile* OpenEditJobDialog(QWidget* mainWindow, Engine& engine, const std::string& jobKey,
                                bool* noDialogOpen,
                                std::function<void(const std::string& jobKey)> onClosed) {
  // A key without a row gives nullptr, and no dialog is opened for it.
  const JobRow* row = engine.RowOf(jobKey);
  // A job that is loading, paused, waiting or done is never changed under its workers.
  if (!row || row->state != kStateStop) return nullptr;
  if (TrimBlanks(row->texts[kColTarget]).empty()) return nullptr;
  // From here the dialog is owned by itself: OpenModeless makes it delete itself after closing, so
  // the returned pointer must not be kept beyond onClosed.
  auto* dialog = new TFrmEditFile(engine, jobKey, mainWindow);
  dialog->onClosed = std::move(onClosed);
  dialog->OpenModeless(mainWindow, noDialogOpen);
  return dialog;
}

}  // namespace halvoreen
