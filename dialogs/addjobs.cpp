/*
 * Gathers many jobs at once, either from a generated sequence (begin address, each generated
 * value, end address) or, in list mode, from the handed-off addresses filtered by host and suffix
 * tick lists. list_ holds the entries and model_ shows them; every change to list_ is followed by
 * a model reload or tick refresh. OK builds a BatchCommit, and a zero-interval timer steps it in
 * time slices until done, then accepts. Finish runs once on finished, restoring the main window
 * and flag, calling onClosed and deleting a modeless dialog. While a commit exists, cancel is
 * refused, and so is close until the commit is done.
 */
#include "dialogs/addjobs.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <algorithm>

#include "control/batchadd.h"
#include "control/batchsequence.h"
#include "control/engine.h"
#include "dialogs/OpenDir.h"
#include "dialogs/dialogmessage.h"
#include "store/inidocument.h"
#include "store/jobstore.h"
#include "store/translation.h"
#include "ui_addjobs.h"
#include "views/qt/batchlistmodel.h"
#include "views/qt/languagefont.h"
#include "views/qt/localecompare.h"
#include "views/qt/screenfit.h"

namespace halvoreen {
namespace {

QString Tr(const QString& text) { return QString::fromStdString(T(text.toStdString())); }
QString Tr(std::string_view text) { return QString::fromStdString(T(text)); }
std::string Std(const QString& text) { return text.toStdString(); }

// Rows per Step call, and the time budget in milliseconds for one timer tick of steps.
constexpr int kSliceRows = 64;
constexpr int kSliceMs = 40;
constexpr int kUrlColumnWidth = 600;

}  // namespace

// CustomizeWindowHint with only the title hint keeps the frame's other buttons off; the dialog
// stays above other windows.
TfrmAddJobs::TfrmAddJobs(Engine& engine, const HandOffTexts& pending, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowStaysOnTopHint),
      engine_(engine),
      ui_(std::make_unique<Ui::TfrmAddJobs>()),
      pending_(pending),
      referer_(pending.PendingBatchReferer),
      list_(pending.BatchListMode) {
  ui_->setupUi(this);
  model_ = new BatchListModel(list_, this);
  ui_->LviewJobs->setModel(model_);
  ui_->LviewJobs->horizontalHeader()->setSectionsClickable(true);
  ui_->LviewJobs->horizontalHeader()->setHighlightSections(false);
  ui_->LviewJobs->setTextElideMode(Qt::ElideMiddle);
  model_->SetHeadings({QStringLiteral("URL")});
  ui_->LviewJobs->setColumnWidth(0, kUrlColumnWidth);
  ui_->PctlAddJobs->setCurrentWidget(ui_->TshtNormal);
  ui_->GBxProxy->setMinimumSize(ProxyChoosersSize());
  proxies_ = CreateProxyChoosers(ui_->GBxProxy, true);
  // The filter lists appear only in list mode, the letter boxes only after "letter" is chosen.
  ui_->LviewUrlServer->hide();
  ui_->LviewUrlSuffix->hide();
  ui_->EdtFrom->hide();
  ui_->EdtTo->hide();
  ui_->EdtFrom->setFixedWidth(40);
  ui_->EdtTo->setFixedWidth(40);

  connect(ui_->RbtnDigit, &QRadioButton::clicked, this, &TfrmAddJobs::RbtnDigitClick);
  connect(ui_->RbtnLetter, &QRadioButton::clicked, this, &TfrmAddJobs::RbtnLetterClick);
  connect(ui_->BtnGenerate, &QPushButton::clicked, this, &TfrmAddJobs::BtnGenerateClick);
  connect(ui_->BtnClear, &QPushButton::clicked, this, &TfrmAddJobs::BtnClearClick);
  connect(ui_->BedtOpenDir, &QPushButton::clicked, this, &TfrmAddJobs::BedtOpenDirClick);
  connect(ui_->btnOK, &QPushButton::clicked, this, &TfrmAddJobs::btnOKClick);
  connect(ui_->btncancel, &QPushButton::clicked, this, &TfrmAddJobs::reject);
  connect(ui_->LviewJobs->horizontalHeader(), &QHeaderView::sectionClicked, this,
          &TfrmAddJobs::LviewJobsColumnClick);
  // A filter entry changes when it is ticked, unticked or selected.
  for (auto [view, handler] :
       {std::pair{ui_->LviewUrlServer, &TfrmAddJobs::LviewUrlServerChange},
        std::pair{ui_->LviewUrlSuffix, &TfrmAddJobs::LviewUrlSuffixChange}}) {
    QListWidget* v = view;
    auto h = handler;
    connect(v, &QListWidget::itemChanged, this,
            [this, v, h](QListWidgetItem* item) { (this->*h)(v->row(item)); });
    connect(v, &QListWidget::itemSelectionChanged, this,
            [this, v, h] { (this->*h)(v->currentRow()); });
  }
  commitTimer_ = new QTimer(this);
  // Interval 0: a slice runs each time the event loop has handled pending events.
  commitTimer_->setInterval(0);
  connect(commitTimer_, &QTimer::timeout, this, &TfrmAddJobs::CommitSlice);
  // finished fires on accept, reject and done alike, so Finish is the single exit path.
  connect(this, &QDialog::finished, this, &TfrmAddJobs::Finish);
}

TfrmAddJobs::~TfrmAddJobs() = default;

void TfrmAddJobs::OpenModeless(QWidget* mainWindow, bool* noDialogOpen) {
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

void TfrmAddJobs::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // showEvent runs on every show; the translation and sizing happen only the first time.
  if (shown_) return;
  shown_ = true;
  FormShow();
}

void TfrmAddJobs::FormShow() {
  setWindowTitle(Tr(std::string_view("Add batch jobs")));
  // Designed texts are used as translation keys; buttons named CBtnSameProxy keep their text.
  for (QLabel* l : findChildren<QLabel*>()) l->setText(Tr(l->text()));
  for (QAbstractButton* b : findChildren<QAbstractButton*>())
    if (!b->objectName().startsWith(QLatin1String("CBtnSameProxy"))) b->setText(Tr(b->text()));
  for (QGroupBox* g : findChildren<QGroupBox*>()) g->setTitle(Tr(g->title()));
  for (int i = 0; i < ui_->PctlAddJobs->count(); ++i)
    ui_->PctlAddJobs->setTabText(i, Tr(ui_->PctlAddJobs->tabText(i)));
  ApplyLanguageFont(this);
  model_->SetHeadings({Tr(std::string_view("URL"))});

  const Settings settings = engine_.settings();
  ui_->EdtdownloadDir->setText(QString::fromStdString(settings.DownloadDir));
  FillProxyChoosers(proxies_, ProxyChooserItems(engine_.files().settingsFile),
                    settings.HttpProxyDefault, settings.FtpProxyDefault);
  if (list_.listMode()) FillListMode();

  // The designed size, or what the screen holds of it.
  const QRect available = AvailableArea(this);
  // Example: list mode wants 1000x560; on an area of 800x600 it is bounded by 784x560 and becomes
  // 784x560, on 1280x720 it stays 1000x560. The window is then centred in the area.
  QSize size(list_.listMode() ? 1000 : 940, 560);
  if (!available.isEmpty()) size = size.boundedTo(available.size() - QSize(16, 40));
  setFixedSize(size);
  if (!available.isEmpty()) move(available.center() - rect().center());
  ui_->EdtUrlB->setFocus();
}

void TfrmAddJobs::FillListMode() {
  ui_->GboxUrl->hide();
  ui_->LviewUrlServer->show();
  ui_->LviewUrlSuffix->show();
  list_.Fill(pending_.PendingBatchUrls, pending_.PendingBatchComments, T("All Host"),
             T("All Suffix"));
  // Adding items and setting check states fires itemChanged; syncing_ makes both handlers return
  // at once until the lists are built.
  syncing_ = true;
  for (auto [view, entries] : {std::pair{ui_->LviewUrlServer, &list_.hosts()},
                               std::pair{ui_->LviewUrlSuffix, &list_.suffixes()}}) {
    view->clear();
    for (const FilterEntry& e : *entries) {
      auto* item = new QListWidgetItem(QString::fromStdString(e.caption), view);
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
      item->setCheckState(Qt::Unchecked);
    }
  }
  syncing_ = false;
  model_->Reload();
  model_->SetHeadings({Tr(std::string_view("File")), Tr(std::string_view("Suffixes")),
                       Tr(std::string_view("Comment")), Tr(std::string_view("All Host")),
                       Tr(std::string_view("URL"))});
  // Widths in heading order, the address column last.
  const int widths[kBatchColumns] = {160, 40, 100, 150, kUrlColumnWidth};
  for (int c = 0; c < kBatchColumns; ++c) ui_->LviewJobs->setColumnWidth(c, widths[c]);
}

void TfrmAddJobs::ShowTicks() {
  syncing_ = true;
  for (auto [view, entries] : {std::pair{ui_->LviewUrlServer, &list_.hosts()},
                               std::pair{ui_->LviewUrlSuffix, &list_.suffixes()}}) {
    // Bounded by both counts, so a list and its entries of different lengths never index past
    // either.
    for (int i = 0; i < view->count() && i < static_cast<int>(entries->size()); ++i)
      view->item(i)->setCheckState((*entries)[i].ticked ? Qt::Checked : Qt::Unchecked);
  }
  syncing_ = false;
  // The job list is told too, since ticks decide which rows are skipped.
  model_->TicksChanged();
}

void TfrmAddJobs::LviewUrlServerChange(int index) {
  if (syncing_ || index < 0 || index >= ui_->LviewUrlServer->count()) return;
  // ShowTicks then copies every tick back from list_, so both lists show what list_ holds after
  // the change.
  list_.HostChanged(index, ui_->LviewUrlServer->item(index)->checkState() == Qt::Checked);
  ShowTicks();
}

void TfrmAddJobs::LviewUrlSuffixChange(int index) {
  if (syncing_ || index < 0 || index >= ui_->LviewUrlSuffix->count()) return;
  list_.SuffixChanged(index, ui_->LviewUrlSuffix->item(index)->checkState() == Qt::Checked);
  ShowTicks();
}

void TfrmAddJobs::RbtnDigitClick() {
  // Set here as well, since the handler is also called directly.
  ui_->RbtnDigit->setChecked(true);
  for (QWidget* w :
       std::initializer_list<QWidget*>{ui_->SedtFrom, ui_->SedtTo, ui_->SedtDc, ui_->LblDc})
    w->show();
  ui_->EdtFrom->hide();
  ui_->EdtTo->hide();
}

void TfrmAddJobs::RbtnLetterClick() {
  ui_->RbtnLetter->setChecked(true);
  ui_->EdtFrom->show();
  ui_->EdtTo->show();
  for (QWidget* w :
       std::initializer_list<QWidget*>{ui_->SedtFrom, ui_->SedtTo, ui_->SedtDc, ui_->LblDc})
    w->hide();
}

void TfrmAddJobs::BtnGenerateClick() {
  const std::string begin = Std(ui_->EdtUrlB->text());
  const std::string end = Std(ui_->EdtUrlE->text());
  const StoredAddresses stored(engine_.store());
  // The check runs on begin and end trimmed and joined, with the stored addresses for comparison;
  // a failure shows the problem text and generates nothing.
  const ParsedAddress checked =
      CheckBatchAddress(std::string(TrimBlanks(begin)) + std::string(TrimBlanks(end)), stored);
  if (!checked.ok()) {
    ShowDialogError(this, Tr(std::string_view("Error")), Tr(AddressProblemText(checked.problem)));
    return;
  }
  std::vector<std::string> values;
  if (ui_->RbtnDigit->isChecked()) {
    values = DigitSequence(ui_->SedtFrom->value(), ui_->SedtTo->value(), ui_->SedtDc->value());
  } else {
    // Taken as UCS-4 so a character outside the basic plane counts as one; only the first
    // character of each box is used, and an empty box stops here.
    const QList<uint> from = ui_->EdtFrom->text().toUcs4();
    const QList<uint> to = ui_->EdtTo->text().toUcs4();
    if (from.isEmpty() || to.isEmpty()) return;
    values = LetterSequence(static_cast<char32_t>(from.front()), static_cast<char32_t>(to.front()));
  }
  // An empty sequence adds nothing and leaves the list as it was.
  if (values.empty()) return;
  list_.AppendAddresses(SequenceAddresses(begin, values, end));
  model_->Reload();
}

void TfrmAddJobs::BtnClearClick() {
  list_.Clear();
  model_->Reload();
}

void TfrmAddJobs::BedtOpenDirClick() {
  // The main window stays disabled while the chooser runs: this dialog disabled it.
  std::string chosen = Std(ui_->EdtdownloadDir->text());
  TFrmOpenDir::Choose(this, engine_.files().settingsFile, chosen);
  // chosen is unchanged after Cancel. A non-empty path gets one trailing slash: "/data/in" becomes
  // "/data/in/".
  if (!chosen.empty() && chosen.back() != '/') chosen += '/';
  ui_->EdtdownloadDir->setText(QString::fromStdString(chosen));
}

void TfrmAddJobs::LviewJobsColumnClick(int column) {
  // The sort state comes from the engine's rows, so it is shared with the main list.
  list_.SortByColumn(engine_.rows().sortState(), column, LocaleTextCompare());
  model_->Reload();
}

void TfrmAddJobs::btnOKClick() {
  // A second OK while rows are being added does nothing.
  if (commit_) return;
  QString dir = ui_->EdtdownloadDir->text();
  if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
  ui_->EdtdownloadDir->setText(dir);
  const std::vector<BatchEntry> entries = list_.Entries();
  const bool anyTicked =
      std::any_of(entries.begin(), entries.end(), [](const BatchEntry& e) { return !e.skipped; });
  // The check applies only in list mode with entries present; an empty list goes on to accept.
  if (list_.listMode() && !entries.empty() && !anyTicked) {
    // The filters passed every address over: an OK that adds nothing says so, and the user can
    // tick some.
    ShowDialogError(this, Tr(std::string_view("Error")),
                    Tr(std::string_view("No address is ticked: nothing to add")));
    return;
  }
  // The dialog stays disabled for the whole run; with no rows it just accepts.
  setEnabled(false);
  if (list_.RowCount() == 0) {
    accept();
    return;
  }
  // The bar runs from 0 to the last row index; each slice sets it to the commit position minus
  // one.
  ui_->PbarAddJobs->setRange(0, list_.RowCount() - 1);
  ui_->PbarAddJobs->setValue(0);
  std::array<std::string, 20> proxies;
  // proxies_ must hold at least 20 boxes; each one's current text is read.
  for (int i = 0; i < 20; ++i) proxies[i] = Std(proxies_.boxes[i]->currentText());
  // The commit gets its own copy of the entries and starts from a key made now.
  commit_ = std::make_unique<BatchCommit>(
      engine_.store(), engine_.rows(),
      BatchSettingsFrom(engine_.settings(), Std(dir), referer_, proxies), list_.Entries(),
      MakeJobKeyNow());
  commitTimer_->start();
}

void TfrmAddJobs::CommitSlice() {
  // Slices of rows between which the event loop runs: the windows paint and the bar moves.
  QElapsedTimer slice;
  slice.start();
  bool done = false;
  do {
    // At least one Step runs per tick even if the budget is already spent; Step returns true when
    // every entry is handled.
    done = commit_->Step(kSliceRows);
  } while (!done && slice.elapsed() < kSliceMs);
  ui_->PbarAddJobs->setValue(static_cast<int>(commit_->position()) - 1);
  // lastRow is negative when nothing has been added yet, and then the hook is not called.
  if (commit_->lastRow() >= 0 && onRowsAdded) onRowsAdded(commit_->lastRow());
  if (!done) return;
  commitTimer_->stop();
  // What an imported list came to, told once the dialog is out of the way.
  QWidget* owner = mainWindow_ ? mainWindow_.data() : parentWidget();
  const QString outcome = list_.listMode() ? CommitOutcome(*commit_) : QString();
  accept();
  if (!outcome.isEmpty()) ShowDialogNote(owner, Tr(std::string_view("Import List")), outcome);
}

// Example: 3 added, 2 duplicates, 0 refused gives "Jobs added: 3" and "Addresses skipped as
// duplicates: 2" on two lines; the refused line appears only when above zero.
QString TfrmAddJobs::CommitOutcome(const BatchCommit& commit) {
  QString text = Tr(std::string_view("Jobs added")) +
                 QStringLiteral(": %1\n").arg(commit.added().size()) +
                 Tr(std::string_view("Addresses skipped as duplicates")) +
                 QStringLiteral(": %1").arg(commit.duplicates());
  if (commit.refused() > 0)
    text += QStringLiteral("\n") + Tr(std::string_view("Addresses that cannot be used")) +
            QStringLiteral(": %1").arg(commit.refused());
  return text;
}

void TfrmAddJobs::reject() {
  if (commit_) return;  // "OK" is at work; the jobs added so far stay either way
  QDialog::reject();
}

void TfrmAddJobs::closeEvent(QCloseEvent* event) {
  // Once the commit is done, close goes through even though commit_ still exists.
  if (commit_ && !commit_->done()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void TfrmAddJobs::Finish() {
  // The guard makes a repeated finished signal harmless; the timer stops so no slice runs after
  // closing.
  if (finished_) return;
  finished_ = true;
  commitTimer_->stop();
  if (noDialogOpen_) *noDialogOpen_ = true;
  if (mainWindow_) mainWindow_->setEnabled(true);
  if (onClosed) onClosed();
  // Only a dialog opened through OpenModeless deletes itself; others stay with their owner.
  if (deleteWhenClosed_) deleteLater();
}

TfrmAddJobs* OpenAddJobsDialog(QWidget* mainWindow, Engine& engine, const HandOffTexts& pending,
                               bool* noDialogOpen, std::function<void(int row)> onRowsAdded,
                               std::function<void()> onClosed) {
  // Unlike the single-job command, nothing here checks *noDialogOpen first; OpenModeless clears
  // it.
  auto* dialog = new TfrmAddJobs(engine, pending, mainWindow);
  dialog->onRowsAdded = std::move(onRowsAdded);
  dialog->onClosed = std::move(onClosed);
  dialog->OpenModeless(mainWindow, noDialogOpen);
  return dialog;
}

}  // namespace halvoreen
