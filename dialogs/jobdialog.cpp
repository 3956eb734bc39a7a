/*
 * Provides the base dialog shared by adding and editing jobs. It fills its controls once on first
 * show through the subclass's FillDialog and parses the typed address into the authorization
 * fields when the URL box loses focus. On OK it checks the address status, line breaks and save
 * folder before handing over to the subclass's Commit. status_ holds the outcome of the last
 * parse: kCanAdd when the job may be committed, otherwise a translated problem text. When opened
 * modelessly, the dialog disables the main window and clears *noDialogOpen; on finishing it
 * restores both, runs Closed and deletes itself.
 */
#include "dialogs/jobdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <algorithm>

#include "control/engine.h"
#include "dialogs/OpenDir.h"
#include "dialogs/dialogmessage.h"
#include "dialogs/spinedit.h"
#include "dialogs/updown.h"
#include "store/cipher.h"
#include "store/savefolder.h"
#include "store/settings.h"
#include "store/translation.h"
#include "views/qt/languagefont.h"
#include "views/qt/screenfit.h"

namespace halvoreen {
namespace {

QString Tr(const char* text) { return QString::fromStdString(T(text)); }
QString Tr(const QString& text) { return QString::fromStdString(T(text.toStdString())); }
std::string Std(const QString& text) { return text.toStdString(); }
QString Q(const std::string& text) { return QString::fromStdString(text); }

Qt::WindowFlags DialogFlags(bool onTop) {
  // A title bar without border icons.
  Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  // Only adding dialogs stay above other windows.
  if (onTop) flags |= Qt::WindowStaysOnTopHint;
  return flags;
}

// With range 1..10, "12" gives 10, while blank or "x" gives the clamped fallback.
int NumberIn(const QLineEdit* box, int fallback, int min, int max) {
  bool ok = false;
  const int n = box->text().trimmed().toInt(&ok);
  return std::clamp(ok ? n : fallback, min, max);
}

}  // namespace

LinkAccount LinkServiceAccount() {
  return LinkAccount{std::string(kAnonymousUser), std::string(kPlaceholderPassword)};
}

TJobDialog::TJobDialog(Engine& engine, bool adding, QWidget* parent)
    : QDialog(parent, DialogFlags(adding)), engine_(engine), adding_(adding) {
  // The filter and the connections below use the controls this creates, so it has to come first.
  BuildControls();
  EdtUrl->installEventFilter(this);
  SetAuthorizationEnabled(false);
  connect(CboxAdvOption, &QCheckBox::clicked, this, &TJobDialog::CboxAdvOptionClick);
  connect(BedtOpenDir, &QPushButton::clicked, this, &TJobDialog::BedtOpenDirClick);
  connect(btnOK, &QPushButton::clicked, this, &TJobDialog::btnOKClick);
  connect(btncancel, &QPushButton::clicked, this, &QDialog::reject);
  // finished fires for accept, reject and Escape alike, which makes Finish the one place where
  // closing is handled.
  connect(this, &QDialog::finished, this, &TJobDialog::Finish);
}

TJobDialog::~TJobDialog() {
  // No focus event of a box may reach a dialog that is going away.
  for (QLineEdit* box : {EdtUrl, EdtSDh, EdtSDm, EdtSHh, EdtSHm}) box->removeEventFilter(this);
}

void TJobDialog::OpenModeless(QWidget* mainWindow, bool* noDialogOpen) {
  // Only dialogs opened this way delete themselves; a dialog run any other way is left to its
  // owner.
  deleteWhenClosed_ = true;
  mainWindow_ = mainWindow;
  noDialogOpen_ = noDialogOpen;
  if (noDialogOpen_) *noDialogOpen_ = false;
  if (mainWindow_) mainWindow_->setEnabled(false);
  setEnabled(true);
  show();
  raise();
  activateWindow();
}

void TJobDialog::Finish() {
  // The flag stops a second finished signal from running Closed or re-enabling the main window
  // twice.
  if (finished_) return;
  finished_ = true;
  if (noDialogOpen_) *noDialogOpen_ = true;
  if (mainWindow_) mainWindow_->setEnabled(true);
  Closed();
  // deleteLater, not delete: Finish runs inside the finished signal, and Commit still uses members
  // after accept().
  if (deleteWhenClosed_) deleteLater();
}

void TJobDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The fill runs on the first show only, so hiding and showing the dialog again keeps what the
  // user typed.
  if (filled_) return;
  filled_ = true;
  ApplyLanguageFont(this);
  FillDialog();
  // Fixed at its natural size, centred; on a small screen its pages scroll instead.
  FitDialog(this, PconOption);
  // FirstFocus is virtual; the batch edit dialog starts in the folder box.
  FirstFocus()->setFocus();
}

QWidget* TJobDialog::FirstFocus() const { return EdtUrl; }

bool TJobDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == EdtUrl && event->type() == QEvent::FocusOut) {
    // Leaving the box for another control of this dialog; switching windows is not leaving it.
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    // EdtUrlExit may rewrite the box's text and refills the authorization fields.
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) EdtUrlExit();
  } else if (event->type() == QEvent::FocusIn) {
    // Entering a time box rebinds the shared up-down control of its group to that box, with a
    // range matching the box.
    for (QLineEdit* box : {EdtSDh, EdtSDm, EdtSHh, EdtSHm})
      if (watched == box) TimeBoxEnter(box);
  }
  // The event is never consumed here, so the box still goes through its own focus change.
  return QDialog::eventFilter(watched, event);
}

void TJobDialog::TranslateCaptions(const char* windowCaption) {
  setWindowTitle(Tr(windowCaption));
  // Each control is paired with its untranslated text. Labels are resized to fit the translation,
  // while buttons and group boxes are only retitled.
  for (const auto& [control, text] : captions_) {
    if (auto* label = qobject_cast<QLabel*>(control)) {
      label->setText(Tr(text));
      label->adjustSize();
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
      button->setText(Tr(text));
    } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
      group->setTitle(Tr(text));
    }
  }
  PconOption->setTabText(0, Tr("General"));
  PconOption->setTabText(1, Tr("Multi-") + Tr("Proxy"));
  PconOption->setTabText(2, Tr("Multi-") + Tr("URL"));
  PconOption->setTabText(3, Tr("Connection"));
}

void TJobDialog::FillProxyBoxes() {
  const Settings settings = engine_.settings();
  FillProxyChoosers(proxies_, ProxyChooserItems(engine_.files().settingsFile),
                    settings.HttpProxyDefault, settings.FtpProxyDefault);
}

// "8:30" gives "8" and "30"; "1230" has no colon and gives empty hours and "12".
void TJobDialog::SplitTime(const std::string& time, QLineEdit* hours, QLineEdit* minutes) {
  const size_t colon = time.find(':');
  hours->setText(Q(colon == std::string::npos ? std::string() : time.substr(0, colon)));
  minutes->setText(Q(time.substr(colon == std::string::npos ? 0 : colon + 1, 2)));
}

// The three fixed agents come first and the added ones follow. The last item is selected, so the
// last added agent is current; with none added, the third fixed one is.
void TJobDialog::SetUserAgents(const std::vector<std::string>& added) {
  CBoxUserAgent->clear();
  CBoxUserAgent->addItems({QStringLiteral("Mozilla/4.06 [en] (Win98; I)"),
                           QStringLiteral("Mozilla/4.0 (compatible; MSIE 5.0; Windows 98)"),
                           QStringLiteral("Mozilla/4.0 (Windows 95;US) Opera 3.60  [en]")});
  for (const std::string& agent : added) CBoxUserAgent->addItem(Q(agent));
  CBoxUserAgent->setCurrentIndex(CBoxUserAgent->count() - 1);
}

// The split controls and the Advanced/Authorization group are shown or hidden together; enciphered
// links use neither.
void TJobDialog::SetSplitEnabled(bool enabled) {
  edtsplit->setEnabled(enabled);
  UpdSplit->setEnabled(enabled);
  CboxAdvOption->setVisible(enabled);
  GboxAuthorization->setVisible(enabled);
}

void TJobDialog::SetAuthorizationEnabled(bool enabled) {
  for (QLineEdit* field :
       {edtusername, edtpassword, edtserver, edtport, edtserverpath, edtserverfilename})
    field->setEnabled(enabled);
}

// Sets status_ only when the parse fails; EdtUrlExit resets status_ to kCanAdd beforehand, so a
// clean parse leaves it ready.
void TJobDialog::ParseIntoFields(const QString& address) {
  AddressParseContext context;
  context.port = Std(edtport->text());
  // When adding, the address is checked against every row's Target for duplicates; when editing,
  // the user name and password already in the fields are kept.
  if (adding_) {
    const JobRows& rows = engine_.rows();
    // The lambda refers to rows, which only needs to last through ParseJobAddress below.
    context.isDuplicate = [&rows](std::string_view a) {
      for (const JobRow& row : rows.Rows())
        if (row.texts[kColTarget] == a) return true;
      return false;
    };
  } else {
    // The credentials loaded from the job survive a new parse.
    context.keepFilledCredentials = true;
    context.user = Std(edtusername->text());
    context.password = Std(edtpassword->text());
  }
  context.linkAccount = LinkServiceAccount();
  const ParsedAddress parsed = ParseJobAddress(Std(address), context);
  if (!parsed.ok()) status_ = Tr(std::string(AddressProblemText(parsed.problem)).c_str());

  if (parsed.isLink) {
    // A link is fetched by one connection, and its service wants a minute between attempts.
    edtsplit->setText(QStringLiteral("1"));
    const int delay = engine_.settings().Delay;
    // A delay setting of 30 becomes 61 for an enciphered address, while 90 stays 90; other links
    // keep the setting.
    SedtDelay->setValue(IsEncipheredLink(Std(EdtUrl->text())) && delay < 61 ? 61 : delay);
    SetSplitEnabled(false);
  } else {
    SetSplitEnabled(true);
  }
  // All six fields are overwritten from the parse result, even when the parse failed.
  edtport->setText(Q(parsed.parts.port));
  edtusername->setText(Q(parsed.parts.user));
  edtpassword->setText(Q(parsed.parts.password));
  edtserver->setText(Q(parsed.parts.server));
  edtserverpath->setText(Q(parsed.parts.path));
  edtserverfilename->setText(Q(parsed.parts.fileName));
}

void TJobDialog::EdtUrlExit() {
  // Reset before parsing, so that only a new problem turns it into an error.
  status_ = QString::fromLatin1(kCanAdd);
  const QString text = Q(TidyTypedAddress(Std(EdtUrl->text()), adding_));
  // Setting the text only when it changed keeps the line edit's undo history when tidying changed
  // nothing.
  if (text != EdtUrl->text()) EdtUrl->setText(text);
  ParseIntoFields(text);
  // The first mirror box always follows the main address.
  EdtMUrl[0]->setText(text);
}

void TJobDialog::CboxAdvOptionClick() {
  const bool on = CboxAdvOption->isChecked();
  SetAuthorizationEnabled(on);
  if (on) edtusername->setFocus();
  // The address is tidied and parsed again, so the fields that were just enabled match it.
  EdtUrl->setText(Q(TidyTypedAddress(Std(EdtUrl->text()), false)));
  ParseIntoFields(EdtUrl->text());
}

void TJobDialog::BedtOpenDirClick() {
  std::string chosen = Std(edtdir->text());
  // chosen starts as the current folder and is written back afterwards, picked or not.
  TFrmOpenDir::Choose(this, engine_.files().settingsFile, chosen);
  edtdir->setText(Q(chosen));
}

void TJobDialog::TimeBoxEnter(QLineEdit* box) {
  // UpDownSD serves the download-time boxes and UpDownSH the hang-up ones; hours range 0-23 and
  // minutes 0-59.
  TUpDown* upDown = (box == EdtSDh || box == EdtSDm) ? UpDownSD : UpDownSH;
  const bool hours = box == EdtSDh || box == EdtSHh;
  upDown->SetAssociate(box);
  upDown->SetRange(0, hours ? 23 : 59);
}

NewJob TJobDialog::CollectJob() const {
  NewJob job;
  job.url = Std(EdtUrl->text().trimmed());
  job.saveTo = Std(edtdir->text());
  job.rename = Std(edtfilename->text());
  job.note = Std(edtnote->text());
  // Split is clamped to 1-10 and priority to 1-3; text that is not a number gives 1.
  job.split = NumberIn(edtsplit, 1, 1, 10);
  job.priority = NumberIn(EdtPriority, 1, 1, 3);
  job.atonce = Cboxatonce->isChecked();
  job.timeout = SEdtTimeout->value();
  job.delay = SedtDelay->value();
  job.buffer = SedtBuffer->value();
  job.maxSpeed = SedtMaxSpeed->value();
  job.referer = Std(EdtReferer->text());
  job.userAgent = Std(CBoxUserAgent->currentText());
  job.scheduleDownload = CboxSD->isChecked();
  // Times are joined exactly as typed: "8" and "5" give "8:5".
  job.scheduleDownloadTime = Std(EdtSDh->text() + QLatin1Char(':') + EdtSDm->text());
  job.scheduleHangUp = CboxSH->isChecked();
  job.scheduleHangUpTime = Std(EdtSHh->text() + QLatin1Char(':') + EdtSHm->text());
  for (int k = 0; k < 10; ++k) {
    job.proxyHttp[k] = Std(CBxProxy[k]->currentText());
    job.proxyFtp[k] = Std(CBxProxy[k + 10]->currentText());
    // Index k of each array is connection k; mirror 0 is the main address copied by EdtUrlExit.
    job.mirrors[k] = Std(EdtMUrl[k]->text());
  }
  job.parts.server = Std(edtserver->text());
  job.parts.port = Std(edtport->text());
  job.parts.user = Std(edtusername->text());
  job.parts.password = Std(edtpassword->text());
  job.parts.path = Std(edtserverpath->text());
  job.parts.fileName = Std(edtserverfilename->text());
  job.linkAccount = LinkServiceAccount();
  return job;
}

void TJobDialog::ShowStatusError(const QString& firstLine) {
  ShowDialogError(this, Tr("Error"), firstLine + QLatin1Char('\n') + status_);
}

void TJobDialog::btnOKClick() {
  // "/dl" becomes "/dl/", so the folder plus a rename forms a path.
  if (!edtdir->text().endsWith(QLatin1Char('/')))
    edtdir->setText(edtdir->text() + QLatin1Char('/'));
  // "OK" by the Enter key leaves the URL box as a click on the button does.
  const bool unparsed = adding_ ? edtserver->text().isEmpty() : status_.isEmpty();
  if (unparsed || EdtUrl->hasFocus()) EdtUrlExit();
  // Anything other than kCanAdd is a problem text. The General page is shown, and the address
  // together with the problem is reported.
  if (status_ != QLatin1String(kCanAdd)) {
    PconOption->setCurrentIndex(0);
    QString first = EdtUrl->text();
    if (adding_) {
      EdtUrl->setFocus();
      // An empty address is reported under "Bad target URL" instead of a blank first line.
      if (first.trimmed().isEmpty()) first = Tr("Bad target URL");
    }
    ShowStatusError(first);
    return;
  }
  // Values typed in "Advanced" mode, the mirrors and the HTTP fields are sent as they are.
  if (const std::string_view value = NewJobLineBreak(CollectJob()); !value.empty()) {
    ShowDialogError(this, Tr("Error"),
                    Q(FormatMessage(T("A line break or NUL character in the %s"), T(value), 0)));
    return;
  }
  // Said now, with the dialog still open, rather than by a job that cannot make its file.
  if (const std::string problem = SaveFolderProblem(edtdir->text().toStdString());
      !problem.empty()) {
    PconOption->setCurrentIndex(0);
    edtdir->setFocus();
    ShowDialogError(this, Tr("Error"), Q(problem));
    return;
  }
  // The subclass writes the job here; the batch edit dialog's Commit is empty because it overrides
  // btnOKClick.
  Commit();
  PconOption->setCurrentIndex(0);
}

}  // namespace halvoreen
