/*
 * Adapts the shared job dialog to editing several stopped jobs at once. Fields that belong to one
 * job are disabled or hidden, every other field starts blank, and a blank field means "leave as it
 * is". btnOKClick gathers the fields into a BatchEdit and refuses line breaks or NUL characters.
 * It then asks the selection callback for job keys and applies the edit to each key that is still
 * stopped. The schedule is written only when the added Schedule box is ticked.
 */
#include "dialogs/editjobs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

#include "control/batchedit.h"
#include "control/engine.h"
#include "dialogs/dialogmessage.h"
#include "dialogs/spinedit.h"
#include "dialogs/updown.h"
#include "store/inidocument.h"
#include "store/jobstate.h"
#include "store/translation.h"

namespace halvoreen {
namespace {

QString Tr(const char* text) { return QString::fromStdString(T(text)); }
std::string Std(const QString& text) { return text.toStdString(); }

// A whole number brought into its range; any other text is written as typed.
std::string InRange(const QString& text, int min, int max) {
  // With range 1..10, "15" gives "10" and " 0 " gives "1", while "x" stays "x".
  bool ok = false;
  const int n = text.trimmed().toInt(&ok);
  if (!ok) return Std(text);
  return std::to_string(std::clamp(n, min, max));
}

std::string SpinText(const TSpinEdit* box) {
  // A blank box gives an empty string, which the batch edit treats as a setting to leave alone.
  return box->IsBlank() ? std::string() : std::to_string(box->value());
}

}  // namespace

TFrmEditJobs::TFrmEditJobs(Engine& engine, std::function<std::vector<std::string>()> selectedJobs,
                           QWidget* parent)
    : TJobDialog(engine, false, parent), selectedJobs_(std::move(selectedJobs)) {
  setObjectName(QStringLiteral("FrmEditJobs"));
  // "Schedule" sits above the schedule group and switches all of it.
  ChkSchedule = new QCheckBox(QStringLiteral("Schedule"), TsConnection);
  ChkSchedule->setObjectName(QStringLiteral("ChkSchedule"));
  // The Connection page is laid out vertically, so inserting at GboxSchedule's index puts the
  // check box just above the group.
  auto* page = static_cast<QVBoxLayout*>(TsConnection->layout());
  page->insertWidget(page->indexOf(GboxSchedule), ChkSchedule);
  connect(ChkSchedule, &QCheckBox::clicked, this, &TFrmEditJobs::ChkScheduleClick);
  // Only the user name and password of the Authorization fields apply to several jobs.
  for (QWidget* w :
       std::initializer_list<QWidget*>{edtserver, edtport, edtserverpath, edtserverfilename})
    w->hide();
  for (const char* label : {"LblServer", "LblPort", "LblPath", "LblFile"})
    if (auto* l = findChild<QLabel*>(QString::fromLatin1(label))) l->hide();
  // Blank is allowed so that these three numbers can start empty, meaning unchanged.
  for (TSpinEdit* box : {SEdtTimeout, SedtDelay, SedtBuffer}) box->SetBlankAllowed(true);
}

// The URL box is disabled in this dialog, so focus starts in the folder box.
QWidget* TFrmEditJobs::FirstFocus() const { return edtdir; }

void TFrmEditJobs::FillDialog() {
  TranslateCaptions("Edit Job");
  setWindowTitle(Tr("Multi-") + Tr("Edit Job"));
  ChkSchedule->setText(Tr("Schedule"));
  UpdSplit->SetRange(1, 10);
  // Address, file name, comment and "at once" belong to a single job, so they stay disabled.
  for (QWidget* w : std::initializer_list<QWidget*>{EdtUrl, edtfilename, edtnote, Cboxatonce})
    w->setEnabled(false);
  for (QLineEdit* mirror : EdtMUrl) {
    mirror->clear();
    mirror->setEnabled(false);
  }
  FillProxyBoxes();
  // Empty means "leave as it is": a box must be able to become empty again after a pick, as in
  // the batch dialog.
  for (QComboBox* box : CBxProxy) {
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    // Index -1 together with cleared edit text leaves the box empty, and CollectEdit reads that as
    // an empty proxy.
    box->setCurrentIndex(-1);
    box->clearEditText();
  }

  const Settings s = engine_.settings();
  edtsplit->clear();
  EdtPriority->clear();
  // Only the global agent is appended and then deselected, so the box starts empty but still
  // offers the standard choices.
  SetUserAgents({s.HttpUserAgent});
  CBoxUserAgent->setCurrentIndex(-1);
  CBoxUserAgent->clearEditText();
  for (TSpinEdit* box : {SEdtTimeout, SedtDelay, SedtBuffer}) box->SetBlank();
  // The schedule shows the global settings, but it stays disabled and is not written until
  // Schedule is ticked.
  SplitTime(s.ScheduleDownloadTime, EdtSDh, EdtSDm);
  SplitTime(s.ScheduleHangUpTime, EdtSHh, EdtSHm);
  CboxSD->setChecked(s.ScheduleDownload);
  CboxSH->setChecked(s.ScheduleHangUp);
  ChkSchedule->setChecked(false);
  GboxSchedule->setEnabled(false);
}

// Unlike the base version, this toggles only the user name and password, because the other
// authorization fields are hidden, and it does not parse any address. Unticking clears both fields
// so they count as blank.
void TFrmEditJobs::CboxAdvOptionClick() {
  const bool on = CboxAdvOption->isChecked();
  for (QLineEdit* field : {edtusername, edtpassword}) {
    field->setEnabled(on);
    if (!on) field->clear();
  }
  if (on) edtusername->setFocus();
}

void TFrmEditJobs::ChkScheduleClick() { GboxSchedule->setEnabled(ChkSchedule->isChecked()); }

BatchEdit TFrmEditJobs::CollectEdit() const {
  BatchEdit e;
  e.saveTo = Std(edtdir->text());
  // Split and priority stay unset when blank; typed numbers are clamped to 1-10 and 1-3.
  if (!edtsplit->text().isEmpty()) e.split = InRange(edtsplit->text(), 1, 10);
  if (!EdtPriority->text().isEmpty()) e.priority = InRange(EdtPriority->text(), 1, 3);
  for (int n = 0; n < 10; ++n) {
    e.proxyHttp[n] = Std(CBxProxy[n]->currentText());
    e.proxyFtp[n] = Std(CBxProxy[10 + n]->currentText());
  }
  e.user = Std(edtusername->text());
  e.password = Std(edtpassword->text());
  e.timeout = SpinText(SEdtTimeout);
  e.delay = SpinText(SedtDelay);
  e.buffer = SpinText(SedtBuffer);
  e.referer = Std(EdtReferer->text());
  e.userAgent = Std(CBoxUserAgent->currentText());
  // Without Schedule ticked, schedule stays unset and no job's schedule is changed.
  if (ChkSchedule->isChecked()) {
    e.schedule = BatchEdit::Schedule{
        CboxSD->isChecked(), Std(EdtSDh->text() + QLatin1Char(':') + EdtSDm->text()),
        CboxSH->isChecked(), Std(EdtSHh->text() + QLatin1Char(':') + EdtSHm->text())};
  }
  return e;
}

void TFrmEditJobs::btnOKClick() {
  // A number typed but not yet confirmed counts as the box shows it once it loses the focus.
  for (TSpinEdit* box : {SEdtTimeout, SedtDelay, SedtBuffer}) box->interpretText();
  const BatchEdit edit = CollectEdit();
  // The check names the offending field, which is translated into the message; nothing is written
  // and the dialog stays open.
  if (const std::string_view value = BatchEditLineBreak(edit); !value.empty()) {
    ShowDialogError(this, Tr("Error"),
                    QString::fromStdString(
                        FormatMessage(T("A line break or NUL character in the %s"), T(value), 0)));
    return;
  }
  // The selection is asked for only now; without a callback, no job is changed.
  for (const std::string& jobKey : selectedJobs_ ? selectedJobs_() : std::vector<std::string>{}) {
    // A job that is not stopped is never changed under its workers.
    if (engine_.JobState(jobKey) == kStateStop) ApplyBatchEdit(engine_.store(), jobKey, edit);
  }
  accept();
}

void TFrmEditJobs::Closed() {
  if (onClosed) onClosed();
}

TFrmEditJobs* OpenEditJobsDialog(QWidget* mainWindow, Engine& engine,
                                 std::function<std::vector<std::string>()> selectedJobs,
                                 bool* noDialogOpen, std::function<void()> onClosed) {
  const std::vector<std::string> keys = selectedJobs ? selectedJobs() : std::vector<std::string>{};
  // Fewer than two keys opens nothing.
  if (keys.size() < 2) return nullptr;
  int sum = 0;
  for (const std::string& key : keys) {
    const int state = engine.JobState(key);
    // A negative state ends the check; since the remaining states are not negative, a sum of 0
    // needs every state to be 0.
    if (state < 0) return nullptr;
    sum += state;
  }
  // Only the first row's Target is checked for blankness.
  const JobRow* first = engine.RowOf(keys.front());
  if (sum != 0 || TrimBlanks(first->texts[kColTarget]).empty()) return nullptr;
  auto* dialog = new TFrmEditJobs(engine, std::move(selectedJobs), mainWindow);
  dialog->onClosed = std::move(onClosed);
  dialog->OpenModeless(mainWindow, noDialogOpen);
  return dialog;
}

}  // namespace halvoreen
