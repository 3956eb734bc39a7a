// The main window's composition: band bar with toolbar and histogram, job list, splitter, the
// tabbed bottom pane, status bar, menus and pop-ups, each control named as the command table
// names it.
#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/appinfo.h"
#include "app/frmmain.h"
#include "control/engine.h"
#include "control/jobverifier.h"
#include "store/translation.h"
#include "views/qt/blockmapview.h"
#include "views/qt/histogrampanel.h"
#include "views/qt/infopanewidget.h"
#include "views/qt/joblistmodel.h"
#include "views/qt/joblistview.h"
#include "views/qt/logpane.h"
#include "views/qt/pictures.h"

namespace halvoreen {

// Creates a command named by its control name and files it in actions_ under that name, where a
// later command with the same name replaces the earlier entry. The shortcut acts anywhere in the
// window. With a null menu, the action is only registered.
QAction* TfrmMain::AddCommand(QMenu* menu, const char* name, const char* caption,
                              const QKeySequence& key) {
  auto* a = new QAction(QString::fromUtf8(caption), this);
  a->setObjectName(QString::fromUtf8(name));
  if (!key.isEmpty()) {
    a->setShortcut(key);
    a->setShortcutContext(Qt::WindowShortcut);
  }
  if (menu) menu->addAction(a);
  actions_[a->objectName()] = a;
  return a;
}

// BuildMenus must run before BuildToolbar, because the toolbar buttons look up the menu actions by
// name. BuildToolbar creates bandBar_ and BuildPanes creates splitter_, which are then added to
// the layout. The 816 by 633 size is the window's designed size; RestoreLayout sets the real place
// and size at the first show.
void TfrmMain::BuildWindow() {
  setObjectName(QStringLiteral("frmMain"));
  setWindowTitle(QStringLiteral("Halvoreen"));
  resize(816, 633);
  setAcceptDrops(true);
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  setCentralWidget(central);
  BuildMenus();
  BuildToolbar();
  layout->addWidget(bandBar_);
  BuildPanes();
  layout->addWidget(splitter_, 1);
  BuildStatusBar();
}

void TfrmMain::BuildMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("MenuMain"));
  // Both the menu and its menu action carry the control name, and the caption goes into captions_
  // so that RefreshCaptions can set it again in the current language.
  auto menu = [&](const char* name, const char* caption) {
    QMenu* m = bar->addMenu(QString::fromUtf8(caption));
    m->setObjectName(QString::fromUtf8(name));
    m->menuAction()->setObjectName(QString::fromUtf8(name));
    captions_.push_back({m->menuAction(), caption});
    return m;
  };
  // The design caption is shown at once while the source text is the one kept in captions_. They
  // can differ: "&Add..." is shown but "&Add" is kept, and "&Edit" is shown but "&Edit..." is
  // kept.
  auto entry = [&](QMenu* m, const char* name, const char* design, const char* source,
                   const QKeySequence& key = {}) {
    QAction* a = AddCommand(m, name, design, key);
    captions_.push_back({a, source});
    return a;
  };

  QMenu* file = menu("MenuFile", "&File");
  entry(file, "MmenuImportList", "&Import List...", "&Import List...",
        QKeySequence(Qt::CTRL | Qt::Key_I));
  entry(file, "MmenuExportList", "Expo&rt List...", "Expo&rt List...");
  entry(file, "MmenuAddJobs", "Add &Batch...", "Add &Batch...",
        QKeySequence(Qt::CTRL | Qt::Key_Insert))
      ->setIcon(CommandIcon(CommandPicture::AddBatch));
  file->addSeparator();
  entry(file, "MmenuExit", "E&xit", "E&xit")->setIcon(CommandIcon(CommandPicture::Exit));

  QMenu* edit = menu("MenuEdit", "&Edit");
  entry(edit, "MmenuSelectAll", "&Select All", "&Select All", QKeySequence(Qt::CTRL | Qt::Key_A));
  entry(edit, "MmenuAdd", "&Add...", "&Add", QKeySequence(Qt::Key_Insert))
      ->setIcon(CommandIcon(CommandPicture::Add));
  entry(edit, "MmenuEdit", "&Edit", "&Edit...", QKeySequence(Qt::ALT | Qt::Key_Return))
      ->setIcon(CommandIcon(CommandPicture::Edit));
  entry(edit, "MmenuDelete", "&Delete", "&Delete", QKeySequence(Qt::Key_Delete))
      ->setIcon(CommandIcon(CommandPicture::Delete));

  QMenu* download = menu("MenuDownload", "&Download");
  entry(download, "MmenuStart", "&Start", "&Start", QKeySequence(Qt::CTRL | Qt::Key_S))
      ->setIcon(CommandIcon(CommandPicture::Start));
  entry(download, "MmenuStop", "Sto&p", "Sto&p", QKeySequence(Qt::CTRL | Qt::Key_P))
      ->setIcon(CommandIcon(CommandPicture::Stop));

  QMenu* view = menu("MenuView", "&View");
  view->setToolTipsVisible(true);
  entry(view, "MmenuDropBasket", "&Drop Basket", "&Drop Basket")->setCheckable(true);
  entry(view, "MmenuHistogramBar", "&Histogram Bar", "&Histogram Bar")->setCheckable(true);
  entry(view, "MmenuSizeUnits", "Sizes in &KiB, MiB, GiB", "Sizes in &KiB, MiB, GiB")
      ->setCheckable(true);
  entry(view, "MmenuNotifications", "&Notify When a Download Ends", "&Notify When a Download Ends")
      ->setCheckable(true);

  QMenu* option = menu("MenuOption", "&Option");
  option->setToolTipsVisible(true);
  entry(option, "MmenuPreferences", "&Preferences...", "&Preferences...", QKeySequence(Qt::Key_F6))
      ->setIcon(CommandIcon(CommandPicture::Preferences));
  entry(option, "MmenuBrowserIntegration", "&Browser Integration", "&Browser Integration")
      ->setCheckable(true);
  entry(option, "MmenuClipboardMonitor", "&Clipboard Monitor", "&Clipboard Monitor")
      ->setCheckable(true);
  option->addSeparator();
  // The submenu is not created by AddCommand, so only its entries are in actions_, under the names
  // of kLanguageNames.
  QMenu* language = option->addMenu(QStringLiteral("&Language"));
  language->setObjectName(QStringLiteral("MmenuLanguage"));
  captions_.push_back({language->menuAction(), "&Language"});
  // These names pair with kLanguages by index, and the loop below runs over kLanguages, so this
  // array needs an entry for each language.
  static const char* kLanguageNames[] = {"MmenuChineseSimplified",
                                         "MmenuChineseTraditional",
                                         "MmenuEnglish",
                                         "MmenuGerman",
                                         "MmenuRUSSIAN",
                                         "MmenuPolish",
                                         "MmenuSlovak"};
  for (int i = 0; i < static_cast<int>(std::size(kLanguages)); ++i) {
    const std::string caption(kLanguages[i].menuCaption);
    QAction* a = AddCommand(language, kLanguageNames[i], caption.c_str());
    a->setCheckable(true);
    languageActions_.push_back(a);
    // The index passed to ChooseLanguage is the same index into languageActions_ and kLanguages,
    // which lets the constructor set each check mark by comparing kLanguages[i].value.
    connect(a, &QAction::triggered, this, [this, i] { ChooseLanguage(i); });
  }

  QMenu* tools = menu("MenuTools", "&Tools");
  entry(tools, "MmenuImportProxy", "&Import Proxy", "&Import Proxy");
  entry(tools, "MenuFixCorruptedZip", "Fix Corrupted &Zip", "Fix Corrupted &Zip")
      ->setIcon(CommandIcon(CommandPicture::Zip));

  QMenu* help = menu("MenuHelp", "&Help");
  entry(help, "MmenuHelpTopics", "&Help Topics", "&Help Topics")
      ->setIcon(CommandIcon(CommandPicture::Help));
  help->addSeparator();
  entry(help, "MmenuAbout", "&About Halvoreen", "&About Halvoreen...");

  // The job commands start disabled until the command states of a selection turn them on.
  for (const char* name :
       {"MmenuEdit", "MmenuDelete", "MmenuStart", "MmenuStop", "MenuFixCorruptedZip"})
    action(QString::fromUtf8(name))->setEnabled(false);

  // The handler is a pointer to a member, called through the lambda. The name must already be
  // registered by an entry above, or action returns null.
  auto on = [this](const char* name, void (TfrmMain::*handler)()) {
    connect(action(QString::fromUtf8(name)), &QAction::triggered, this,
            [this, handler] { (this->*handler)(); });
  };
  on("MmenuStart", &TfrmMain::MmenuStartClick);
  on("MmenuStop", &TfrmMain::MmenuStopClick);
  on("MmenuDelete", &TfrmMain::MmenuDeleteClick);
  on("MmenuEdit", &TfrmMain::MmenuEditClick);
  on("MmenuAdd", &TfrmMain::MmenuAddClick);
  on("MmenuAddJobs", &TfrmMain::MmenuAddJobsClick);
  on("MmenuImportList", &TfrmMain::MmenuImportListClick);
  on("MmenuExportList", &TfrmMain::MmenuExportListClick);
  on("MmenuSelectAll", &TfrmMain::MmenuSelectAllClick);
  on("MmenuHistogramBar", &TfrmMain::MmenuHistogramBarClick);
  on("MmenuSizeUnits", &TfrmMain::MmenuSizeUnitsClick);
  on("MmenuNotifications", &TfrmMain::MmenuNotificationsClick);
  on("MmenuPreferences", &TfrmMain::MmenuPreferencesClick);
  on("MmenuImportProxy", &TfrmMain::MmenuImportProxyClick);
  on("MenuFixCorruptedZip", &TfrmMain::MenuFixCorruptedZipClick);
  on("MmenuExit", &TfrmMain::MmenuExitClick);
  // Help, about, the drop basket, browser integration and the clipboard monitor open what later
  // parts of the program provide.

  menuFileListPopup_ = new QMenu(this);
  menuFileListPopup_->setObjectName(QStringLiteral("pMenuFileList"));
  // A pop-up entry is a separate action that triggers its main-menu twin by name, so the twin's
  // handler does the work. twins_ records which main-menu action stands behind each pop-up entry.
  auto twin = [&](const char* name, const char* caption, const char* of) {
    QAction* a = AddCommand(menuFileListPopup_, name, caption);
    twins_[a->objectName()] = action(QString::fromUtf8(of));
    connect(a, &QAction::triggered, this, [this, of] { action(QString::fromUtf8(of))->trigger(); });
  };
  twin("pMenuStart", "Start", "MmenuStart");
  twin("pMenuStop", "Stop...", "MmenuStop");
  menuFileListPopup_->addSeparator();
  twin("pMenuAdd", "&Add...", "MmenuAdd");
  twin("pMenuEdit", "Edit", "MmenuEdit");
  twin("pMenuDelete", "Delete", "MmenuDelete");
  twin("pMenuFixZip", "Fix Corrupted &Zip", "MenuFixCorruptedZip");
  // The selected finished job's file hashed again with its checksum (progress and result in its
  // row and log; enabled by pMenuFileListPopup).
  QAction* verify = AddCommand(menuFileListPopup_, "pMenuVerifyChecksum", "Verify checksum");
  captions_.push_back({verify, "Verify checksum"});
  // One JobVerifier, built here over the engine, is shared by every click for as long as the
  // connection lasts. It acts only on exactly one selected row, and a non-empty reason from Start
  // is logged as an error on that job.
  connect(verify, &QAction::triggered, this,
          [this, verifier = std::make_shared<JobVerifier>(*engine_)] {
            const std::vector<int> rows = jobList_->SelectedRows();
            if (rows.size() != 1) return;
            const std::string key = engine_->rows().Rows()[rows[0]].jobKey;
            if (const std::string why = verifier->Start(key); !why.empty())
              engine_->Log("Error", key, 0, why);
          });
  menuFileListPopup_->addSeparator();
  QAction* copy = AddCommand(menuFileListPopup_, "pMenuFileListCopyURL", "&Copy URL");
  captions_.push_back({copy, "&Copy URL"});
  connect(copy, &QAction::triggered, this, &TfrmMain::pMenuFileListCopyURLClick);
  menuFileListPopup_->addSeparator();
  QAction* openFile = AddCommand(menuFileListPopup_, "pMenuOpenFile", "&Open File");
  captions_.push_back({openFile, "&Open File"});
  connect(openFile, &QAction::triggered, this, &TfrmMain::pMenuOpenFileClick);
  QAction* openFolder = AddCommand(menuFileListPopup_, "pMenuOpenFolder", "Open &Folder");
  captions_.push_back({openFolder, "Open &Folder"});
  connect(openFolder, &QAction::triggered, this, &TfrmMain::pMenuOpenFolderClick);
}

void TfrmMain::BuildToolbar() {
  bandBar_ = new QWidget(this);
  bandBar_->setObjectName(QStringLiteral("CbarHistogram"));
  auto* band = new QVBoxLayout(bandBar_);
  band->setContentsMargins(2, 1, 2, 2);
  band->setSpacing(1);
  toolbar_ = new QToolBar(bandBar_);
  toolbar_->setObjectName(QStringLiteral("TBarMain"));
  toolbar_->setIconSize(QSize(24, 24));
  toolbar_->setMovable(false);
  toolbar_->setFloatable(false);
  // Toolbar buttons reuse the menu actions, so a button is enabled and triggered together with its
  // menu entry. The button widget takes the toolbar control name, the design hint becomes the
  // tooltip, and hints_ keeps the source text for later translation.
  auto button = [&](const char* name, const char* of, const char* hint, const char* source) {
    QAction* a = action(QString::fromUtf8(of));
    toolbar_->addAction(a);
    toolbar_->widgetForAction(a)->setObjectName(QString::fromUtf8(name));
    // The button shows its action's hint; menus do not show hints.
    a->setToolTip(QString::fromUtf8(hint));
    hints_.push_back({a, source});
  };
  button("TBtnDownloadStart", "MmenuStart", "Start Job", "Start job download");
  button("TBtnDownloadEnd", "MmenuStop", "Stop Job", "Stop downloading job");
  toolbar_->addSeparator();
  button("TBtnAddJob", "MmenuAdd", "Add Job", "Add a new job");
  button("TBtnEditJob", "MmenuEdit", "Edit Job", "Edit job property");
  button("TBtnAddJobs", "MmenuAddJobs", "Add Jobs", "Add batch jobs");
  button("TBtnDeleteJob", "MmenuDelete", "Delete Job", "Delete Job");
  toolbar_->addSeparator();
  button("TBtnExit", "MmenuExit", "Exit", "Quit");
  band->addWidget(toolbar_);
  // The histogram is 30 pixels wider than the block map width from the settings.
  histogram_ = new HistogramPanel(engine_->settings().BlockMapWidth + 30, bandBar_);
  band->addWidget(histogram_);
}

void TfrmMain::BuildPanes() {
  // The model reads the engine's rows directly, and the view has no parent until the splitter
  // takes it.
  jobModel_ = new JobListModel(engine_->rows(), this);
  jobList_ = new JobListView(jobModel_);
  splitter_ = new QSplitter(Qt::Vertical, this);
  splitter_->setObjectName(QStringLiteral("SpliMain"));
  splitter_->setHandleWidth(5);
  splitter_->setChildrenCollapsible(false);
  splitter_->addWidget(jobList_);
  auto* paste = new QAction(jobList_);
  paste->setObjectName(QStringLiteral("SgdFileListPaste"));
  paste->setShortcut(QKeySequence::Paste);
  // With this context, Ctrl+V reaches SgdFileListPaste only while the focus is in the job list or
  // one of its children, so paste elsewhere in the window is left alone.
  paste->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(paste, &QAction::triggered, this, &TfrmMain::SgdFileListPaste);
  jobList_->addAction(paste);

  // The page order Block, Log, Info puts Log at index 1, which FormShow selects.
  tabs_ = new QTabWidget;
  tabs_->setObjectName(QStringLiteral("PCtlMain"));
  tabs_->setTabPosition(QTabWidget::South);
  auto page = [&](const char* name, const char* caption, QWidget* content) {
    auto* w = new QWidget;
    w->setObjectName(QString::fromUtf8(name));
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(content);
    tabs_->addTab(w, QString::fromUtf8(caption));
    // captions_ records the page widget, not the tab, with the tab's source text.
    captions_.push_back({w, caption});
  };
  blockMap_ = new BlockMapView(engine_->settings().BlockMapWidth);
  logPane_ = new LogPane(engine_->logs());
  infoPane_ = new InfoPaneWidget;
  page("TStBlock", "Block", blockMap_);
  page("TStLog", "Log", logPane_);
  page("TStInfo", "Info", infoPane_);
  splitter_->addWidget(tabs_);
  // When the window is resized, extra height goes to the job list while the tabs keep theirs. The
  // pane starts at 400 and 177 pixels.
  splitter_->setStretchFactor(0, 1);
  splitter_->setStretchFactor(1, 0);
  splitter_->setSizes({400, 177});
}

void TfrmMain::BuildStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName(QStringLiteral("SBarInfo"));
  bar->setSizeGripEnabled(true);
  // Panel 0 shows the version, panel 1 has the speed-limit menu and the shutdown message, and
  // panel 2 hosts the zip progress bar.
  const int widths[4] = {80, 100, 100, 50};
  for (int i = 0; i < 4; ++i) {
    statusPanels_[i] = new QLabel(bar);
    statusPanels_[i]->setObjectName(QStringLiteral("SBarInfoPanel%1").arg(i));
    statusPanels_[i]->setFixedWidth(widths[i]);
    statusPanels_[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    bar->addWidget(statusPanels_[i]);
  }
  statusPanels_[0]->setText(kAppVersion);
  // The speed panel's own menu sets the program's limit.
  statusPanels_[1]->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(statusPanels_[1], &QWidget::customContextMenuRequested, this,
          &TfrmMain::ShowSpeedLimitMenu);
  // Panel 2 hosts the zip check's progress bar at its own rectangle.
  auto* host = new QHBoxLayout(statusPanels_[2]);
  host->setContentsMargins(1, 1, 1, 1);
  zipProgress_ = new QProgressBar(statusPanels_[2]);
  zipProgress_->setObjectName(QStringLiteral("UnZipCheckProgressBar"));
  zipProgress_->setTextVisible(false);
  zipProgress_->hide();
  host->addWidget(zipProgress_);
}

}  // namespace halvoreen
