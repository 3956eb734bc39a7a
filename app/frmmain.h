#pragma once
// The main window (TfrmMain): composition and command table, the job list, the bottom pane with
// its "Block", "Log" and "Info" tabs, the status bar and the three timers. It owns the engine and
// shows its state; every engine notification reaches it on the Qt main thread through
// QtEventLoop. Implementation split by job: frmmain.cpp (life cycle), frmmain_build.cpp
// (widgets, menus, toolbar), frmmain_commands.cpp (command handlers), frmmain_captions.cpp
// (captions, language menu, RefreshCommands), frmmain_views.cpp (engine notifications, selection),
// frmmain_companions.cpp (clipboard monitor, drop basket, tray icon, help and about),
// frmmain_lists.cpp (address list import and export), frmmain_handoff.cpp (the hand-off channel
// and the browser integration).

#include <QDBusConnection>
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/commandstates.h"
#include "app/qteventloop.h"
#include "control/enginelistener.h"
#include "control/handoff.h"
#include "integration/channel/handoffframe.h"
#include "store/datafolder.h"
#include "store/settings.h"
#include "views/blockmap.h"

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QSplitter;
class QTabWidget;
class QTimer;
class QToolBar;

namespace halvoreen {

class BlockMapView;
class ClipboardMonitor;
class DoneNotices;
class Engine;
class HandOffServer;
class HistogramPanel;
class InfoPaneWidget;
class JobListModel;
class JobListView;
class LogPane;
class Scheduler;
class TfrmTray;
class TrayIcon;
class ZipCheckRun;
struct ZipDamage;
struct ZipTestResult;

class TfrmMain : public QMainWindow, public EngineListener {
  Q_OBJECT
 public:
  // FormCreate: builds the window and loads settings, language and job files.
  // When the data folder cannot be used (its job file unreadable, another program on it) the
  // window is not built: StartupProblem() says why, and the program shows it and ends.
  TfrmMain(DataFiles files, std::vector<std::string> args, QWidget* parent = nullptr);
  ~TfrmMain() override;
  const std::optional<std::string>& StartupProblem() const { return startupProblem_; }

  Engine& engine() { return *engine_; }
  QtEventLoop& loop() { return loop_; }
  // A command of the table by its control name ("MmenuStart", "TBtnDownloadStart" acts alike).
  QAction* action(const QString& name) const;
  JobListView* jobList() const { return jobList_; }
  InfoPaneWidget* infoPane() const { return infoPane_; }
  LogPane* logPane() const { return logPane_; }
  BlockMapView* blockMap() const { return blockMap_; }
  HistogramPanel* histogram() const { return histogram_; }
  QTabWidget* tabs() const { return tabs_; }
  QLabel* statusPanel(int i) const { return statusPanels_[i]; }
  Scheduler& scheduler() { return *scheduler_; }
  ClipboardMonitor* clipboardMonitor() const { return clipMonitor_; }
  TrayIcon* trayIcon() const { return tray_; }
  // The drop basket; null until the first show.
  TfrmTray* dropBasket() const;

  // Program-wide state.
  bool NoDialogOpen = true;
  bool FirstShowDone = false;
  bool DeletingRows = false;
  HandOffTexts handOff;
  std::string CurrentJob() const;

  // Commands (Part of the command table); public so that tests and dialogs can drive them.
  void MmenuStartClick();
  void MmenuStopClick();
  // Start and stop as the toolbar does, for the given jobs; the tray's "Resume all" and "Pause
  // all" give every job.
  void StartJobs(const std::vector<std::string>& keys);
  void StopJobs(const std::vector<std::string>& keys);
  std::vector<std::string> AllJobKeys() const;
  void MmenuDeleteClick();
  void MmenuEditClick();
  void MmenuAddClick();
  // Opens the batch dialog. With handOff.BatchListMode set it opens in list mode with
  // handOff.PendingBatchUrls, PendingBatchComments and PendingBatchReferer (copied), comes to the
  // top, and the flag and the referer are cleared: fill the lists, set the flag, call this.
  void MmenuAddJobsClick();
  void MmenuImportListClick();
  void MmenuExportListClick();
  void MmenuSelectAllClick();
  void MmenuHistogramBarClick();
  // "Sizes in KiB, MiB, GiB": Size, Bps and the status bar's speed in binary units; the choice
  // is written at once (section "View", key "SizeUnits").
  void MmenuSizeUnitsClick();
  void MmenuPreferencesClick();
  void MmenuImportProxyClick();
  // "Fix Corrupted &Zip": tests the selected finished job's archive off the window's thread and
  // turns its damaged entries back into blocks (frmmain_fixzip.cpp).
  void MenuFixCorruptedZipClick();
  bool ZipCheckRunning() const { return zipCheck_ != nullptr; }
  void MmenuExitClick();
  // The end asked for from outside (a signal, the session's end): the same order as a close,
  // without waiting for an open dialog. Closed() follows.
  void EndNow();
  // The session manager saves the session: layout and job file written now, the program runs on.
  void SaveSession();
  void MmenuClipboardMonitorClick();
  void MmenuDropBasketClick();
  void MmenuHelpTopicsClick();
  void MmenuAboutClick();
  void pMenuShowMainFormClick();
  // "&Browser Integration": writes the browsers' host manifests when they are missing, else
  // removes them; the check mark then shows whether the first one exists.
  void MmenuBrowserIntegrationClick();
  // Where the manifests go (the home folder) and the host program they name; tests change them.
  std::string browserHome;
  std::string nativeHostPath;

  // The hand-off channel: listens at socketPath for texts from the browser's host program and
  // from later starts. False with the reason in error.
  bool StartHandOffChannel(const std::string& socketPath, std::string& error);
  HandOffServer* handOffServer() const { return handOffServer_; }
  // A message of the channel: a single address opens the add-job dialog while no dialog is
  // open (dropped otherwise), an address list opens the batch dialog in list mode; kShow
  // brings the main window to the front. Neither text shows the main window.
  HandOffReply HandOffReceived(HandOffKind kind, const std::string& payload);
  // A copied address seen by the clipboard monitor, and a link dropped on the basket.
  void ClipboardAddressCopied();
  void DropBasketLinkDropped(const QString& address, const QString& title);
  // Ctrl+V in the job list: the clipboard's address (a link, or a line of text that is one)
  // opens the add dialog as a dropped link does; nothing happens without one.
  void SgdFileListPaste();
  void pMenuFileListCopyURLClick();
  void pMenuFileListPopup(const QPoint& globalPos, bool show = true);
  void SgdFileListColumnClick(int column);
  void SgdFileListSelectItem(int row);
  void SgdFileListClick();
  // A done download (frmmain_opening.cpp). "Open file" and "Open folder" act on the one selected
  // row when it is done and its file exists; a double click on such a row opens the file, on any
  // other row the editor. "Notify when a download ends" (section "View", key "Notifications", on
  // unless "0") sends a desktop notice when a job is done or fails.
  void pMenuOpenFileClick();
  void pMenuOpenFolderClick();
  void SgdFileListDoubleClick();
  void MmenuNotificationsClick();
  // The bus the file manager and the notification service are asked on: the session bus unless
  // tests point it at a private one.
  void SetDesktopBus(const QDBusConnection& bus);
  void ChooseLanguage(int index);  // index into kLanguages

  void RefreshCommands(const std::string& jobKey, bool force);
  // The job commands for the rows selected now (all of them); every command off without one.
  void RefreshSelectionCommands();
  void RefreshCaptions();
  void ShowJobDetails(int row);
  void FillInfoPane(const std::string& jobKey, bool all);
  void TimerJobScheduleTimer();
  void TimerHistogramTimer();
  void TimerBackupJobFileTimer();

  // The delete command's confirmation; tests replace it. Arguments: dialog text (emptied on
  // cancel) and the delete-files flag.
  std::function<void(std::string&, bool&)> confirmDelete;
  // The file dialogs of import and export (OpenFileDialog, SaveFileDialog); tests replace them.
  // The chosen path, or an empty text when the user cancelled.
  std::function<QString()> openFileDialog;
  std::function<QString()> saveFileDialog;
  // The question after the job file could not be written at exit: true to try again. Gets the
  // failure's text; tests replace it (default: a message box with Retry and Discard).
  std::function<bool(const std::string&)> askRetryJobFile;

  // EngineListener (event loop = Qt main thread).
  void RowChanged(const std::string& jobKey) override;
  void JobStarting(const std::string& jobKey) override;
  void JobEnded(const std::string& jobKey, int state, HaltReason reason) override;
  void BlockMapNew(const std::string& jobKey) override;
  void BlockMapStep(const std::string& jobKey, const std::string& name, int64_t endMark) override;
  void BlockMapRedraw(const std::string& jobKey) override;
  void RefreshCommands(const std::string& jobKey) override { RefreshCommands(jobKey, false); }

 Q_SIGNALS:
  // FormClose has run: the program ends.
  void Closed();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  // Links dropped anywhere on the window are taken as the drop basket takes them.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // frmmain_build.cpp
  void BuildWindow();
  void BuildMenus();
  void BuildToolbar();
  void BuildPanes();
  void BuildStatusBar();
  // frmmain_speedlimit.cpp: the speed panel's menu of program-wide limits.
 public:
  void ShowSpeedLimitMenu(const QPoint& at);
  void SetProgramSpeedLimit(int kibPerSecond);

 private:
  QAction* AddCommand(QMenu* menu, const char* name, const char* caption,
                      const QKeySequence& key = {});
  // frmmain.cpp
  void FormShow();
  void FormClose();
  // The dialog a close request brings to the front instead of closing: the modal one, else the
  // last visible dialog of this window; null when none is open.
  QWidget* OpenDialog() const;
  // Property of a message that closes with the window instead of holding its close back.
  static constexpr const char* kClosesWithWindow = "closesWithWindow";
  void RestoreLayout();
  void SaveLayout();
  void WaitForConnections();
  bool AskRetryJobFile();
  // frmmain_companions.cpp
  void BuildCompanions();
  void CreateDropBasket();
  void LeaveCompanions();
  void SaveDropBasketPlace();
  // frmmain_views.cpp
  void ConnectViews();
  void LogConnectionClicked(int connection);
  // A selection refresh of the commands once the current event is done (many state changes
  // and selection steps in a row cost one refresh).
  void QueueCommandRefresh();
  void ApplyCommandStates(const CommandStates& states);
  void PostLogCommand(bool add);
  int LogoNumOf(const std::string& jobKey, int fallback) const;
  // What the block map draws a job's map from when it keeps none.
  BlockKeysOf BlockKeysOfJob(const std::string& jobKey) const;
  void ShowError(const std::string& text);
  // A schedule time the scheduler could not read, said once until the next tick that works.
  void ShowSchedulerError(const std::optional<std::string>& error);
  // frmmain_opening.cpp
  QString DoneFileOfSelection() const;  // empty unless the one selected row is done with a file
  void RefreshOpenCommands();
  bool NotificationsOn() const;
  void NotifyJobEnd(const std::string& jobKey, int state, HaltReason reason);
  // frmmain_fixzip.cpp
  void UnZipCheckTotalPercentDone(int percent);
  void UnZipCheckBadCRC(const ZipDamage& damage, std::function<void()> shown);
  void UnZipCheckEnded(const ZipTestResult& result);
  void ShowZipMessage(bool error, const std::string& text, std::function<void()> closed = {});
  // The settings file read again into the current settings, and what depends on them at once
  // (the histogram's sampling interval) set from them.
  Settings ReloadSettings();

  DataFiles files_;
  std::vector<std::string> args_;
  QtEventLoop loop_;
  std::unique_ptr<Engine> engine_;
  std::unique_ptr<Scheduler> scheduler_;
  std::map<QString, QAction*> actions_;
  std::map<QString, QAction*> twins_;                       // pop-up entry -> main-menu twin
  std::vector<std::pair<QObject*, const char*>> captions_;  // widget -> source text
  std::vector<std::pair<QAction*, const char*>> hints_;     // toolbar hint -> source text
  std::vector<QAction*> languageActions_;
  QMenu* menuFileListPopup_ = nullptr;
  QWidget* bandBar_ = nullptr;
  QToolBar* toolbar_ = nullptr;
  HistogramPanel* histogram_ = nullptr;
  JobListModel* jobModel_ = nullptr;
  JobListView* jobList_ = nullptr;
  QSplitter* splitter_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  BlockMapView* blockMap_ = nullptr;
  LogPane* logPane_ = nullptr;
  InfoPaneWidget* infoPane_ = nullptr;
  QLabel* statusPanels_[4] = {};
  QProgressBar* zipProgress_ = nullptr;
  // The zip test in progress and its job.
  std::unique_ptr<ZipCheckRun> zipCheck_;
  std::string zipRepairJob_;
  QTimer* timerJobSchedule_ = nullptr;
  QTimer* timerHistogram_ = nullptr;
  QTimer* timerBackupJobFile_ = nullptr;
  std::string lastSchedulerError_;
  ClipboardMonitor* clipMonitor_ = nullptr;
  TrayIcon* tray_ = nullptr;
  QPointer<TfrmTray> dropBasket_;
  HandOffServer* handOffServer_ = nullptr;
  bool commandRefreshQueued_ = false;
  QDBusConnection desktopBus_ = QDBusConnection::sessionBus();
  DoneNotices* notices_ = nullptr;
  std::optional<std::string> startupProblem_;
  bool closing_ = false;
  bool closed_ = false;
};

}  // namespace halvoreen
