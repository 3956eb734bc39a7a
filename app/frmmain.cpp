// The main window's life cycle: FormCreate (constructor), the first show, the backup timer and
// the shutdown order of FormClose.
#include "app/frmmain.h"

#include <unistd.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <cstdlib>

#include "app/appinfo.h"
#include "app/backupcopy.h"
#include "app/zipcheckrun.h"
#include "control/engine.h"
#include "control/scheduler.h"
#include "integration/DropURL.h"
#include "integration/channel/hostmanifest.h"
#include "store/numbers.h"
#include "store/settings.h"
#include "store/translation.h"
#include "views/qt/blockmapview.h"
#include "views/qt/histogrampanel.h"
#include "views/qt/infopanewidget.h"
#include "views/qt/joblistmodel.h"
#include "views/qt/joblistview.h"
#include "views/qt/logpane.h"
#include "views/qt/screenfit.h"

namespace halvoreen {
namespace {

constexpr int kColumns = 6;
// The window's designed size, its size at the first start.
constexpr int kDesignWidth = 816;
constexpr int kDesignHeight = 633;

// The locale the environment gives for messages, as the C library reads it.
std::string MessagesLocaleName() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return value;
  }
  return {};
}

int ScreenWidth() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry().width() : 1024;
}

}  // namespace

TfrmMain::TfrmMain(DataFiles files, std::vector<std::string> args, QWidget* parent)
    : QMainWindow(parent),
      browserHome(UserHomeFolder()),
      nativeHostPath(QCoreApplication::applicationDirPath().toStdString() + "/halvoreen-nm-host"),
      files_(std::move(files)),
      args_(std::move(args)) {
  engine_ = std::make_unique<Engine>(loop_, files_, ScreenWidth());
  // Settings, language and job file; the rows are built at the first show. A data folder that
  // cannot be used ends the program before anything else is built (see StartupProblem).
  if (auto problem = engine_->Load(Engine::Rows::kLater)) {
    startupProblem_ = std::move(problem->text);
    return;
  }
  // Every figure of the window in the locale's form (the system locale unless a test set another).
  engine_->SetThousandsSeparator(QLocale().groupSeparator().toStdString());
  // Until a language is chosen the system's is taken, as far as the language file has it.
  if (ReadSetting(files_.settingsFile, kBaseOption, "language", "").empty()) {
    const std::string_view system = LanguageOfLocale(MessagesLocaleName());
    if (system == "DEFAULT_CHARSET" || (!system.empty() && ProgramTranslator().HasLanguage(system)))
      ProgramTranslator().SetCurrentLanguage(system);
  }
  scheduler_ = std::make_unique<Scheduler>(*engine_);
  BuildWindow();
  BuildCompanions();
  ConnectViews();
  SetDesktopBus(desktopBus_);
  engine_->SetListener(this);

  timerJobSchedule_ = new QTimer(this);
  timerJobSchedule_->setObjectName(QStringLiteral("TimerJobSchedule"));
  timerJobSchedule_->setInterval(kScheduleIntervalMs);
  connect(timerJobSchedule_, &QTimer::timeout, this, &TfrmMain::TimerJobScheduleTimer);
  timerHistogram_ = new QTimer(this);
  timerHistogram_->setObjectName(QStringLiteral("TimerHistogram"));
  timerHistogram_->setInterval(std::max(engine_->settings().HistogramIntervalMs, 1000));
  connect(timerHistogram_, &QTimer::timeout, this, &TfrmMain::TimerHistogramTimer);
  timerBackupJobFile_ = new QTimer(this);
  timerBackupJobFile_->setObjectName(QStringLiteral("TimerBackupJobFile"));
  timerBackupJobFile_->setInterval(kBackupIntervalMs);
  connect(timerBackupJobFile_, &QTimer::timeout, this, &TfrmMain::TimerBackupJobFileTimer);
  timerJobSchedule_->start();
  timerHistogram_->start();
  timerBackupJobFile_->start();

  // The check mark of the language in force; none for the default "English".
  const std::string language = ProgramTranslator().CurrentLanguage();
  for (size_t i = 0; i < languageActions_.size(); ++i)
    languageActions_[i]->setChecked(kLanguages[i].value == language);
}

TfrmMain::~TfrmMain() {
  zipCheck_.reset();
  if (startupProblem_) return;  // nothing but the engine was built
  timerJobSchedule_->stop();
  timerHistogram_->stop();
  timerBackupJobFile_->stop();
  engine_->SetListener(nullptr);
  engine_->rows().onStateChanged = nullptr;
  delete dropBasket_.data();
  // The views hold on to the engine's models: they go first.
  delete takeCentralWidget();
  delete jobModel_;
  jobModel_ = nullptr;
  scheduler_.reset();
  engine_.reset();
}

std::string TfrmMain::CurrentJob() const { return engine_->logs().CurrentJob(); }

QAction* TfrmMain::action(const QString& name) const {
  auto it = actions_.find(name);
  return it == actions_.end() ? nullptr : it->second;
}

void TfrmMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!FirstShowDone) FormShow();
}

void TfrmMain::FormShow() {
  RefreshCaptions();
  if (engine_->settings().HistogramBar == 0) histogram_->hide();
  RestoreLayout();
  CreateDropBasket();
  PostLogCommand(false);
  engine_->rows().LoadJobList(engine_->store());
  infoPane_->FitColumns();
  tabs_->setCurrentIndex(1);  // "Log"
  // The keys work on the job list from the start, with or without jobs.
  jobList_->setFocus();
  if (engine_->rows().RowCount() > 0) {
    jobList_->SelectRow(0);
    jobList_->scrollTo(jobModel_->index(0, 0));
    const std::string key = engine_->rows().Rows()[0].jobKey;
    RefreshCommands(key, false);
    ShowJobDetails(0);
  }
  FirstShowDone = true;
  if (ParseAddUrlCommandLine(args_, handOff)) {
    // The dialog takes the texts when it opens and raises itself.
    MmenuAddClick();
    handOff.Clear();
  }
}

void TfrmMain::RestoreLayout() {
  const std::string& ini = files_.settingsFile;
  std::vector<int> widths;
  for (int i = 0; i < kColumns; ++i)
    widths.push_back(
        IntOr(ReadSetting(ini, "JobListWidth", "COLWIDTHS" + std::to_string(i), ""), 0));
  jobList_->SetColumnWidths(widths);
  // The first start opens at the designed size in the middle of the screen; a stored place is
  // taken as it was, as far as the screen (perhaps a smaller one now) holds it.
  const QRect available = AvailableArea(this);
  const QSize design(kDesignWidth, kDesignHeight);
  const QRect centred(available.center() - QPoint(design.width() / 2, design.height() / 2), design);
  auto stored = [&](const char* key, int fallback) {
    return IntOr(ReadSetting(ini, "MainForm", key, std::to_string(fallback)), fallback);
  };
  const QRect wanted(stored("Left", centred.x()), stored("Top", centred.y()),
                     std::max(stored("Width", design.width()), 1),
                     std::max(stored("Height", design.height()), 1));
  const QRect fitted = FitRect(wanted, available);
  move(fitted.topLeft());
  resize(fitted.size());
}

void TfrmMain::SaveLayout() {
  const std::string& ini = files_.settingsFile;
  const std::vector<int> widths = jobList_->ColumnWidths();
  for (size_t i = 0; i < widths.size(); ++i)
    WriteSetting(ini, "JobListWidth", "COLWIDTHS" + std::to_string(i),
                 std::to_string(std::abs(widths[i])));
  WriteSetting(ini, "MainForm", "Left", std::to_string(x()));
  WriteSetting(ini, "MainForm", "Top", std::to_string(y()));
  WriteSetting(ini, "MainForm", "Height", std::to_string(height()));
  WriteSetting(ini, "MainForm", "Width", std::to_string(width()));
  SaveDropBasketPlace();
}

void TfrmMain::TimerBackupJobFileTimer() { CopyJobFileBackup(files_.jobFile, files_.backupFile); }

void TfrmMain::MmenuExitClick() { close(); }

void TfrmMain::EndNow() {
  if (closing_ || closed_) return;
  // What was typed in an open dialog is lost: the session is going whether it is kept or not.
  FormClose();
  closed_ = true;
  hide();
  Q_EMIT Closed();
}

void TfrmMain::SaveSession() {
  if (closing_ || closed_) return;
  SaveLayout();
  engine_->FlushJobStore();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  if (closed_) {
    event->accept();
    return;
  }
  event->ignore();
  if (closing_) return;  // already on its way out
  // While a dialog is open the window waits for it: what was typed there is not thrown away.
  if (QWidget* dialog = OpenDialog()) {
    if (dialog->isMinimized()) dialog->showNormal();
    dialog->raise();
    dialog->activateWindow();
    return;
  }
  FormClose();
  closed_ = true;
  event->accept();
  Q_EMIT Closed();
}

QWidget* TfrmMain::OpenDialog() const {
  // A message opened without a loop of its own and marked kClosesWithWindow (the zip test's, one
  // per damaged entry) holds nothing typed: it does not keep the window from closing.
  auto keeps = [](const QWidget* w) { return !w->property(kClosesWithWindow).toBool(); };
  if (QWidget* modal = QApplication::activeModalWidget(); modal && keeps(modal)) return modal;
  QWidget* last = nullptr;
  for (QDialog* dialog : findChildren<QDialog*>())
    if (dialog->isVisible() && keeps(dialog)) last = dialog;
  return last;
}

void TfrmMain::FormClose() {
  closing_ = true;
  // Waiting jobs to "Stop", StopAll, every connection flagged and its transfer cut.
  engine_->BeginShutdown();
  // A zip test in progress is dropped; the job stays as it was.
  zipCheck_.reset();
  LeaveCompanions();
  timerJobSchedule_->stop();
  timerHistogram_->stop();
  timerBackupJobFile_->stop();
  setEnabled(false);
  SaveLayout();
  // The user sees why the window no longer answers while the connections end.
  statusPanels_[1]->setText(QString::fromStdString(T("Stopping downloads...")));
  QApplication::setOverrideCursor(Qt::WaitCursor);
  statusPanels_[1]->repaint();
  // The workers' end handlers run on this thread: keep serving it while they finish.
  WaitForConnections();
  // The job file holds the whole session's progress: a failure is said, and tried again as the
  // user asks (space freed meanwhile), before the program ends.
  bool written = engine_->EndShutdown();
  QApplication::restoreOverrideCursor();
  while (!written && AskRetryJobFile()) written = engine_->EndShutdown();
  // What was posted meanwhile finds StopAll set and does nothing; no further wait is needed.
  QApplication::processEvents();
}

bool TfrmMain::AskRetryJobFile() {
  if (askRetryJobFile) return askRetryJobFile(engine_->JobFileError());
  const QString text = QString::fromStdString(engine_->JobFileError() + "\n\n" +
                                              T("Free some space, or make the data folder "
                                                "writable, then try again."));
  return QMessageBox::critical(this, windowTitle(), text, QMessageBox::Retry | QMessageBox::Discard,
                               QMessageBox::Retry) == QMessageBox::Retry;
}

void TfrmMain::WaitForConnections() {
  if (engine_->AllConnectionsFinished()) return;
  QEventLoop wait;
  QTimer poll;
  poll.setInterval(10);
  connect(&poll, &QTimer::timeout, &wait, [&] {
    if (engine_->AllConnectionsFinished()) wait.quit();
  });
  poll.start();
  wait.exec();
}

}  // namespace halvoreen
