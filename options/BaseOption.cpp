/*
 * Edits the settings in a fixed-size dialog. Each activation reloads settings_ (through reload_
 * when given, else from the file), and FillSettingsTabs writes them into the boxes. OK adds a
 * trailing '/' to the folder and applies any pending proxy edit. It then lays the boxes over
 * settings_ in CollectSettings and writes the result, staying open if writing fails. The
 * speed-limit boxes are built in code; the proxy grid's column widths are read on first show and
 * written back when the dialog finishes.
 */
#include "options/BaseOption.h"

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimeEdit>

#include "control/schedule.h"
#include "dialogs/OpenDir.h"
#include "dialogs/spinedit.h"
#include "dialogs/updown.h"
#include "store/baseoptions.h"
#include "store/proxylist.h"
#include "store/translation.h"
#include "ui_BaseOption.h"
#include "views/qt/languagefont.h"

namespace halvoreen {
namespace {

// Converters between std::string and QString; Tr passes its text through T first.
QString Tr(const char* text) { return QString::fromStdString(T(text)); }
QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string Std(const QString& text) { return text.toStdString(); }

// "hh:mm" into the hour box (before the first ":") and at most two minute characters.
void SplitTime(const std::string& time, QLineEdit* hours, QLineEdit* minutes) {
  const size_t colon = time.find(':');
  hours->setText(Q(colon == std::string::npos ? std::string() : time.substr(0, colon)));
  minutes->setText(Q(time.substr(colon == std::string::npos ? 0 : colon + 1, 2)));
}

// "h:mm" as the time box shows it; an unreadable time shows midnight.
QTime TimeOf(const std::string& text) {
  // A minute count m shows as m/60 hours and m%60 minutes, e.g. 425 as 7:05; none, or one outside
  // 0 to 1439, shows 0:00.
  const auto minute = MinuteOfDayFromText(text);
  return minute && *minute >= 0 && *minute < 24 * 60 ? QTime(*minute / 60, *minute % 60)
                                                     : QTime(0, 0);
}

}  // namespace

TFrmBaseOption::TFrmBaseOption(std::string settingsFile, ReloadSettings reload,
                               const QFont& gridFont, QWidget* parent)
    // Fixed size, a title bar without border icons.
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      ui_(std::make_unique<Ui::TFrmBaseOption>()),
      settingsFile_(std::move(settingsFile)),
      reload_(std::move(reload)),
      gridFont_(gridFont) {
  ui_->setupUi(this);
  captions_ = std::make_unique<FormCaptions>(this);
  // The four schedule time boxes are watched for focus, so the matching up-down control follows
  // the box entered.
  for (QLineEdit* box : {ui_->EdtSDh, ui_->EdtSDm, ui_->EdtSHh, ui_->EdtSHm})
    box->installEventFilter(this);
  connect(ui_->BedtOpenDir, &QPushButton::clicked, this, &TFrmBaseOption::BedtOpenDirClick);
  connect(ui_->btnOK, &QPushButton::clicked, this, &TFrmBaseOption::btnOKClick);
  connect(ui_->btncancel, &QPushButton::clicked, this, &QDialog::reject);
  // finished comes for OK, Cancel and closing alike, so the grid widths are saved in every case.
  connect(this, &QDialog::finished, this, &TFrmBaseOption::FormClose);
  SetUpProxyTab();
  SetUpSpeedLimit();
}

void TFrmBaseOption::SetUpSpeedLimit() {
  auto* box = new QGroupBox(Tr("Speed limit"), ui_->TstSchedule);
  box->setObjectName(QStringLiteral("GboxSpeedLimit"));
  auto* grid = new QGridLayout(box);
  auto speedBox = [box](const char* name) {
    auto* spin = new TSpinEdit(box);
    spin->setObjectName(QString::fromLatin1(name));
    // 0 is the lowest value and the one given the special text, so a stored 0 reads as no limit.
    spin->setRange(0, 9999999);
    spin->setSpecialValueText(Tr("No limit"));
    return spin;
  };
  auto timeBox = [box](const char* name) {
    auto* time = new QTimeEdit(box);
    time->setObjectName(QString::fromLatin1(name));
    time->setDisplayFormat(QStringLiteral("H:mm"));
    return time;
  };
  maxSpeed_ = speedBox("SedtMaxSpeed");
  limitWindow_ = new QCheckBox(Tr("From"), box);
  limitWindow_->setObjectName(QStringLiteral("CboxLimitWindow"));
  limitFrom_ = timeBox("TimeLimitFrom");
  limitTo_ = timeBox("TimeLimitTo");
  limitWindowSpeed_ = speedBox("SedtLimitWindowSpeed");
  grid->addWidget(new QLabel(Tr("All downloads together"), box), 0, 0, 1, 4);
  grid->addWidget(maxSpeed_, 0, 4);
  grid->addWidget(new QLabel(Tr("KiB/s"), box), 0, 5);
  grid->addWidget(limitWindow_, 1, 0);
  grid->addWidget(limitFrom_, 1, 1);
  grid->addWidget(new QLabel(Tr("to"), box), 1, 2);
  grid->addWidget(limitTo_, 1, 3);
  grid->addWidget(limitWindowSpeed_, 1, 4);
  grid->addWidget(new QLabel(Tr("KiB/s"), box), 1, 5);
  grid->setColumnStretch(6, 1);
  // The cast needs the schedule tab to have a box layout whose last item is the closing spacer.
  auto* tab = static_cast<QBoxLayout*>(ui_->TstSchedule->layout());
  // Above the tab's closing spacer.
  tab->insertWidget(tab->count() - 1, box);
}

// Removed here so that boxes being destroyed along with the dialog send nothing to this object's
// filter once its destructor has run.
TFrmBaseOption::~TFrmBaseOption() {
  for (QLineEdit* box : {ui_->EdtSDh, ui_->EdtSDm, ui_->EdtSHh, ui_->EdtSHm})
    box->removeEventFilter(this);
}

void TFrmBaseOption::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Fonts, column widths, size and position are set up on the first show only; later shows just
  // pass through.
  if (shown_) return;
  shown_ = true;
  captions_->Translate();
  ApplyLanguageFont(this);
  ui_->SgridProxy->setFont(gridFont_);
  // Row height is the font height plus 6 pixels, e.g. 20 for a 14-pixel font.
  ui_->SgridProxy->verticalHeader()->setDefaultSectionSize(QFontMetrics(gridFont_).height() + 6);
  const std::vector<int> widths = ReadProxyListWidths(settingsFile_);
  for (int c = 0; c < static_cast<int>(widths.size()); ++c)
    ui_->SgridProxy->setColumnWidth(c, widths[c]);
  // Filled before the first activation arrives, which may take a moment or not come at all.
  FormActivate();
  adjustSize();
  // Fixed after adjustSize, so the dialog keeps exactly the size its contents need.
  setFixedSize(size());
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

bool TFrmBaseOption::event(QEvent* event) {
  if (event->type() == QEvent::WindowDeactivate) {
    QWidget* to = QApplication::activeWindow();
    // True only when the window taking over is a message box parented inside this dialog, i.e. one
    // this dialog opened.
    lostToOwnMessage_ = qobject_cast<QMessageBox*>(to) && to->parentWidget() &&
                        to->parentWidget()->window() == this;
  } else if (event->type() == QEvent::WindowActivate) {
    // Without the flag, closing such a message would reactivate the dialog and refill the boxes,
    // discarding what was typed.
    if (!lostToOwnMessage_ && shown_) FormActivate();
    lostToOwnMessage_ = false;
  }
  return QDialog::event(event);
}

bool TFrmBaseOption::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    for (QLineEdit* box : {ui_->EdtSDh, ui_->EdtSDm, ui_->EdtSHh, ui_->EdtSHm})
      if (watched == box) TimeBoxEnter(box);
  }
  return QDialog::eventFilter(watched, event);
}

void TFrmBaseOption::FormActivate() {
  settings_ = reload_ ? reload_() : LoadSettings(settingsFile_, 1024);
  // The maxima are set before the values, since setValue clamps to the range in force: a stored
  // split of 12 shows as 10.
  ui_->Sedtsplit->setMaximum(10);
  ui_->SedtMaxJobs->setMaximum(5);
  FillSettingsTabs();
  // Every activation starts again on the base tab.
  ui_->PCtlOption->setCurrentWidget(ui_->TstBase);
  // The default boxes follow the defaults just read.
  SgridProxySelectCell(SelectedProxyRow());
  // The folder picked in the chooser goes in after the refill, which would otherwise replace it
  // with the stored one; it is used once.
  if (chosenFolder_) {
    ui_->EdtdownloadDir->setText(Q(*chosenFolder_));
    chosenFolder_.reset();
  }
}

void TFrmBaseOption::FillSettingsTabs() {
  const Settings& s = settings_;
  ui_->EdtdownloadDir->setText(Q(s.DownloadDir));
  // setValue brings every number into its box's range.
  ui_->SEdtTimeout->setValue(s.Timeout);
  ui_->SedtMaxJobs->setValue(s.MaxJobs);
  ui_->SedtDelay->setValue(s.Delay);
  ui_->SedtBuffer->setValue(s.Buffer);
  ui_->SedtLogoLinesMax->setValue(s.LogoLinesMax);
  ui_->SedtAutoSaveJob->setValue(s.AutoSaveJob);
  ui_->SedtRetryFor->setValue(s.RetryFor);
  ui_->EdtReferer->setText(Q(s.HttpReferer));
  ui_->EdtUserAgent->setText(Q(s.HttpUserAgent));
  ui_->Sedtsplit->setValue(s.MaxSplit);
  ui_->SedtPriority->setValue(s.Priority);
  // atonce is stored as text: only "1" checks the box, anything else leaves it clear.
  ui_->Cboxatonce->setChecked(s.atonce == "1");
  ui_->sedtBandwidth->setValue(s.Bandwidth);
  ui_->SedtSamplingevery->setValue(s.Samplingevery);
  ui_->CboxSD->setChecked(s.ScheduleDownload);
  SplitTime(s.ScheduleDownloadTime, ui_->EdtSDh, ui_->EdtSDm);
  ui_->CboxSH->setChecked(s.ScheduleHangUp);
  SplitTime(s.ScheduleHangUpTime, ui_->EdtSHh, ui_->EdtSHm);
  maxSpeed_->setValue(s.MaxSpeed);
  limitWindow_->setChecked(s.LimitWindow);
  limitFrom_->setTime(TimeOf(s.LimitWindowFrom));
  limitTo_->setTime(TimeOf(s.LimitWindowTo));
  limitWindowSpeed_->setValue(s.LimitWindowSpeed);
}

Settings TFrmBaseOption::CollectSettings() {
  // A number still being typed counts as it will once its box is left.
  for (TSpinEdit* box : findChildren<TSpinEdit*>()) box->interpretText();
  // Starts from settings_, so fields with no box in this dialog keep their loaded values.
  Settings s = settings_;
  s.DownloadDir = Std(ui_->EdtdownloadDir->text());
  s.MaxSplit = ui_->Sedtsplit->value();
  s.Priority = ui_->SedtPriority->value();
  s.Timeout = ui_->SEdtTimeout->value();
  s.MaxJobs = ui_->SedtMaxJobs->value();
  s.Delay = ui_->SedtDelay->value();
  s.Buffer = ui_->SedtBuffer->value();
  s.LogoLinesMax = ui_->SedtLogoLinesMax->value();
  s.AutoSaveJob = ui_->SedtAutoSaveJob->value();
  s.RetryFor = ui_->SedtRetryFor->value();
  s.HttpReferer = Std(ui_->EdtReferer->text());
  s.HttpUserAgent = Std(ui_->EdtUserAgent->text());
  s.Bandwidth = ui_->sedtBandwidth->value();
  s.Samplingevery = ui_->SedtSamplingevery->value();
  s.ScheduleDownload = ui_->CboxSD->isChecked();
  // The parts are joined as typed: hours "7" and minutes "5" store "7:5", without padding.
  s.ScheduleDownloadTime = Std(ui_->EdtSDh->text() + QLatin1Char(':') + ui_->EdtSDm->text());
  s.ScheduleHangUp = ui_->CboxSH->isChecked();
  s.ScheduleHangUpTime = Std(ui_->EdtSHh->text() + QLatin1Char(':') + ui_->EdtSHm->text());
  // Written back as the single character "1" or "0", the form FillSettingsTabs reads.
  s.atonce.assign(1, ui_->Cboxatonce->isChecked() ? '1' : '0');
  s.MaxSpeed = maxSpeed_->value();
  s.LimitWindow = limitWindow_->isChecked();
  // Stored in the boxes' own display format: 7:05 as "7:05", 13:30 as "13:30".
  s.LimitWindowFrom = Std(limitFrom_->time().toString(QStringLiteral("H:mm")));
  s.LimitWindowTo = Std(limitTo_->time().toString(QStringLiteral("H:mm")));
  s.LimitWindowSpeed = limitWindowSpeed_->value();
  return s;
}

void TFrmBaseOption::TimeBoxEnter(QLineEdit* box) {
  // The start-time boxes drive UpDownSD and the hang-up boxes UpDownSH; hour boxes range 0 to 23,
  // minute boxes 0 to 59.
  const bool start = box == ui_->EdtSDh || box == ui_->EdtSDm;
  TUpDown* upDown = start ? ui_->UpDownSD : ui_->UpDownSH;
  upDown->SetAssociate(box);
  upDown->SetRange(0, box == ui_->EdtSDh || box == ui_->EdtSHh ? 23 : 59);
}

void TFrmBaseOption::BedtOpenDirClick() {
  std::string folder = Std(ui_->EdtdownloadDir->text());
  // When chooseFolder is set it is used instead of TFrmOpenDir::Choose.
  if (chooseFolder)
    chooseFolder(this, folder);
  else
    TFrmOpenDir::Choose(this, settingsFile_, folder);
  // Coming back from the chooser activates this dialog again, and that refills the boxes; the
  // chosen folder goes in after it.
  chosenFolder_ = folder;
  // While the dialog is still active no activation will come, so the refill and the chosen folder
  // are applied here; otherwise activateWindow leads to FormActivate through event().
  if (isActiveWindow())
    FormActivate();
  else
    activateWindow();
}

void TFrmBaseOption::btnOKClick() {
  QLineEdit* dir = ui_->EdtdownloadDir;
  // Example: "/home/u/dl" becomes "/home/u/dl/"; an empty box becomes "/".
  if (!dir->text().endsWith(QLatin1Char('/'))) dir->setText(dir->text() + QLatin1Char('/'));
  // An enabled proxy OK button marks an unapplied proxy edit; if applying it fails, nothing is
  // written and the dialog stays open.
  if (ui_->BtnProxyOK->isEnabled() && !BtnProxyOKClick()) return;
  if (!WriteBaseOptions(settingsFile_, CollectSettings())) {
    WarnNotWritten();
    return;
  }
  // Reloaded after writing, so settings_ holds what the file now says before the dialog closes.
  settings_ = reload_ ? reload_() : LoadSettings(settingsFile_, 1024);
  accept();
}

void TFrmBaseOption::WarnNotWritten() {
  // Nothing stored is lost: the file is left as it was, and the dialog stays open.
  messages.warn(
      this, Tr("Error"),
      Tr("The settings file cannot be written") + QStringLiteral(": ") + Q(settingsFile_));
}

void TFrmBaseOption::FormClose() {
  // Each column's current width is stored in order, whether the dialog was accepted or not, and is
  // read back on the next first show.
  std::vector<int> widths;
  for (int c = 0; c < ui_->SgridProxy->columnCount(); ++c)
    widths.push_back(ui_->SgridProxy->columnWidth(c));
  WriteProxyListWidths(settingsFile_, widths);
}

}  // namespace halvoreen
