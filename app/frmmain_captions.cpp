// Captions and commands of the main window: RefreshCaptions (every text in the language in
// force, the check images), the language menu, and RefreshCommands with its state table.
#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>

#include "app/commandstates.h"
#include "app/frmmain.h"
#include "app/platformlimits.h"
#include "control/engine.h"
#include "integration/Tray.h"
#include "integration/channel/hostmanifest.h"
#include "store/settings.h"
#include "store/translation.h"
#include "views/qt/infopanewidget.h"
#include "views/qt/joblistmodel.h"
#include "views/qt/joblistview.h"
#include "views/qt/languagefont.h"
#include "views/qt/logpane.h"

namespace halvoreen {
namespace {

// Returns the translation of a source text as a QString. Nothing is cached, so every caller gets
// the language currently in force.
QString Tr(const char* text) { return QString::fromStdString(T(text)); }

}  // namespace

// Rewrites every registered caption and tooltip from its source text. ChooseLanguage calls it
// after switching the translator. It also re-reads the check marks from the settings, brings the
// third tab to the front and applies the language font last, after all the texts are in place.
void TfrmMain::RefreshCaptions() {
  // Sets the job list to a fixed 12-pixel size. The log pane's list receives the same font.
  QFont font = jobList_->font();
  font.setPixelSize(12);
  jobList_->setFont(font);
  logPane_->list()->setFont(font);
  // Actions get their text directly. Widgets count only when tabs_ holds them, because indexOf
  // gives -1 for any other widget. Objects of other types are passed over.
  for (const auto& [object, source] : captions_) {
    if (auto* a = qobject_cast<QAction*>(object)) {
      a->setText(Tr(source));
    } else if (auto* w = qobject_cast<QWidget*>(object)) {
      const int tab = tabs_->indexOf(w);
      if (tab >= 0) tabs_->setTabText(tab, Tr(source));
    }
  }
  for (const auto& [a, source] : hints_) a->setToolTip(Tr(source));
  tray_->RefreshCaptions();
  const Settings s = engine_->settings();
  // This mark follows whether host manifests are present under browserHome, not a stored setting.
  action(QStringLiteral("MmenuBrowserIntegration"))->setChecked(HostManifestsOn(browserHome));
  action(QStringLiteral("MmenuClipboardMonitor"))->setChecked(s.ClipMonitor != 0);
  action(QStringLiteral("MmenuHistogramBar"))->setChecked(s.HistogramBar != 0);
  action(QStringLiteral("MmenuDropBasket"))->setChecked(s.DropBasket != 0);
  // An empty limit text clears the tooltip, so a tooltip set on an earlier refresh does not
  // linger.
  const CompanionLimits limits = CompanionLimitsOn(QGuiApplication::platformName().toStdString());
  for (auto [name, limit] : {std::pair{"MmenuDropBasket", limits.dropBasket},
                             std::pair{"MmenuClipboardMonitor", limits.clipboardMonitor}}) {
    QAction* entry = action(QString::fromLatin1(name));
    entry->setToolTip(limit.empty() ? QString() : QString::fromStdString(T(limit)));
  }
  // Only the exact text "1" counts as on. A missing key reads as "0".
  const bool units = ReadSetting(files_.settingsFile, "View", "SizeUnits", "0") == "1";
  jobModel_->SetSizeUnits(units);
  action(QStringLiteral("MmenuSizeUnits"))->setChecked(units);
  action(QStringLiteral("MmenuNotifications"))->setChecked(NotificationsOn());
  tabs_->setCurrentIndex(2);  // "Info"
  engine_->rows().RefreshCaptions();
  infoPane_->Relabel();
  logPane_->RefreshCaptions();
  // The six headings must be in the model's column order.
  jobModel_->SetHeadings(
      {Tr("State"), Tr("Target"), Tr("Size"), Tr("Ratio"), Tr("Bps"), Tr("Time Left")});
  jobList_->SetEmptyHint(
      Tr("Paste an address with Ctrl+V, drop a link here, or press Insert to add a job"));
  ApplyLanguageFont(this);
}

// The index must be a valid position in both languageActions_ and kLanguages, which are read in
// parallel.
void TfrmMain::ChooseLanguage(int index) {
  // Every entry is cleared before the chosen one is checked, so only one language shows as marked.
  for (QAction* a : languageActions_) a->setChecked(false);
  languageActions_[index]->setChecked(true);
  const std::string value(kLanguages[index].value);
  // The choice is stored first, then the translator switches, and only then can RefreshCaptions
  // pick up the new texts.
  WriteSetting(files_.settingsFile, kBaseOption, "language", value);
  ProgramTranslator().SetCurrentLanguage(value);
  RefreshCaptions();
  // The choice is kept, but the user learns why the texts stay as they were.
  if (value != "DEFAULT_CHARSET" && !ProgramTranslator().HasLanguage(value)) {
    // The box is opened without blocking and deletes itself when closed. Its object name lets it
    // be found by name.
    auto* box = new QMessageBox(
        QMessageBox::Information, windowTitle(),
        Tr("The language file has no texts of this language, so they stay in English:") +
            QStringLiteral("\n") + QString::fromStdString(files_.languageFile),
        QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("LanguageMissingBox"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
  }
}

// Fix Corrupted Zip is disabled on every call. An empty key, or a key whose row is negative,
// leaves the states default-constructed and applies them.
void TfrmMain::RefreshCommands(const std::string& jobKey, bool force) {
  action(QStringLiteral("MenuFixCorruptedZip"))->setEnabled(false);
  const int row = jobKey.empty() ? -1 : engine_->RowIndexOf(jobKey);
  CommandStates states;
  if (row >= 0) {
    const bool selected = jobList_->IsRowSelected(row);
    // Without force, a job that is not selected leaves the other commands untouched.
    if (!force && !selected) return;
    // A row of a selection of several: the commands are those of the whole selection.
    if (selected && jobList_->HasSeveralSelected()) {
      RefreshSelectionCommands();
      return;
    }
    states = CommandStatesFor(engine_->JobState(jobKey));
  }
  ApplyCommandStates(states);
}

// Rows at or past the engine's row count are skipped, so a selection that outlives removed rows is
// not read past the end.
void TfrmMain::RefreshSelectionCommands() {
  std::vector<int> states;
  const auto& rows = engine_->rows().Rows();
  for (int row : jobList_->SelectedRows())
    if (row < static_cast<int>(rows.size())) states.push_back(rows[row].state);
  action(QStringLiteral("MenuFixCorruptedZip"))->setEnabled(false);
  ApplyCommandStates(CommandStatesForSelection(states));
}

// Calls made before the event loop runs again collapse into one refresh. The flag is cleared at
// the start of the callback, so a call during that refresh queues another. No refresh happens
// while StopAll() returns true.
void TfrmMain::QueueCommandRefresh() {
  if (commandRefreshQueued_) return;
  commandRefreshQueued_ = true;
  QTimer::singleShot(0, this, [this] {
    commandRefreshQueued_ = false;
    if (!engine_->StopAll()) RefreshSelectionCommands();
  });
}

void TfrmMain::ApplyCommandStates(const CommandStates& states) {
  // The toolbar buttons share these actions and so follow them.
  action(QStringLiteral("MmenuStart"))->setEnabled(states.start);
  action(QStringLiteral("MmenuStop"))->setEnabled(states.stop);
  action(QStringLiteral("MmenuEdit"))->setEnabled(states.edit);
  action(QStringLiteral("MmenuDelete"))->setEnabled(states.del);
  // One zip test at a time.
  action(QStringLiteral("MenuFixCorruptedZip"))->setEnabled(states.fixZip && !zipCheck_);
}

}  // namespace halvoreen
