/*
 * A dialog for choosing a download folder. The editable box holds the answer: the tree, the places
 * list and the "-->" button set the box or follow it. On OK the box text becomes the result and
 * the newest of ten recent-folder keys. The button texts, the recent list and the first folder are
 * set in the first showEvent only. OpenPath sets opening_ while it moves the tree and records
 * scrollTarget_ so that folders loaded later scroll the choice back into view.
 */
#include "dialogs/OpenDir.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>
#include <array>

#include "store/settings.h"
#include "store/translation.h"
#include "views/qt/languagefont.h"

namespace halvoreen {
namespace {

QString Tr(const char* text) { return QString::fromStdString(T(text)); }

constexpr int kRecentFolders = 10;

// Keys Dir0 to Dir9, where Dir0 is the newest.
std::string DirKey(int n) { return "Dir" + std::to_string(n); }

}  // namespace

TFrmOpenDir::TFrmOpenDir(std::string settingsFile, std::string& chosenFolder, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      settingsFile_(std::move(settingsFile)),
      chosenFolder_(chosenFolder) {
  setObjectName(QStringLiteral("FrmOpenDir"));
  setWindowTitle(QStringLiteral("Download directory"));

  CBoxDir = new QComboBox(this);
  CBoxDir->setObjectName(QStringLiteral("CBoxDir"));
  CBoxDir->setEditable(true);
  // Typed text never becomes a list entry; only the recent folders fill the list.
  CBoxDir->setInsertPolicy(QComboBox::NoInsert);
  Button1 = new QPushButton(QStringLiteral("-->"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setAutoDefault(false);
  Button1->setFixedWidth(40);

  model_ = new QFileSystemModel(this);
  // Only folders and drives, without "." and "..", appear in the tree.
  model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
  model_->setReadOnly(false);  // new folders are named in the tree
  // The model loads from the file-system root, so any path can be looked up; ShowTreeFrom sets the
  // tree's own root later.
  model_->setRootPath(QDir::rootPath());
  STVDir = new QTreeView(this);
  STVDir->setObjectName(QStringLiteral("STVDir"));
  STVDir->setModel(model_);
  // Only column 0, the name, stays visible.
  for (int c = 1; c < model_->columnCount(); ++c) STVDir->hideColumn(c);
  STVDir->header()->hide();
  STVDir->setContextMenuPolicy(Qt::NoContextMenu);
  // Renaming starts only with the edit key or with btnAddDirectoryClick's edit call, never with a
  // click.
  STVDir->setEditTriggers(QAbstractItemView::EditKeyPressed);
  STVDir->setSelectionMode(QAbstractItemView::SingleSelection);
  // The selection stays plainly visible while the box or a button has the focus.
  QPalette palette = STVDir->palette();
  palette.setColor(QPalette::Inactive, QPalette::Highlight,
                   palette.color(QPalette::Active, QPalette::Highlight));
  palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   palette.color(QPalette::Active, QPalette::HighlightedText));
  STVDir->setPalette(palette);

  btnAddDirectory = new QPushButton(QStringLiteral("Add Directory"), this);
  btnAddDirectory->setObjectName(QStringLiteral("btnAddDirectory"));
  btnAddDirectory->setAutoDefault(false);
  btnOK = new QPushButton(QStringLiteral("OK"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setDefault(true);
  btncancel = new QPushButton(QStringLiteral("Cancel"), this);
  btncancel->setObjectName(QStringLiteral("btncancel"));
  btncancel->setAutoDefault(false);
  for (QPushButton* b : {btnOK, btncancel}) b->setFixedSize(80, 25);

  auto* top = new QHBoxLayout;
  top->addWidget(CBoxDir, 1);
  top->addWidget(Button1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(btnAddDirectory);
  bottom->addStretch(1);
  bottom->addWidget(btnOK);
  bottom->addWidget(btncancel);
  // The usual places beside the tree, a click away.
  LbxPlaces = new QListWidget(this);
  LbxPlaces->setObjectName(QStringLiteral("LbxPlaces"));
  LbxPlaces->setFixedWidth(120);
  FillPlaces();
  auto* middle = new QHBoxLayout;
  middle->addWidget(LbxPlaces);
  middle->addWidget(STVDir, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(middle, 1);
  layout->addLayout(bottom);
  resize(500, 440);
  connect(LbxPlaces, &QListWidget::itemClicked, this, &TFrmOpenDir::LbxPlacesClick);

  connect(Button1, &QPushButton::clicked, this, &TFrmOpenDir::Button1Click);
  connect(btnAddDirectory, &QPushButton::clicked, this, &TFrmOpenDir::btnAddDirectoryClick);
  connect(btnOK, &QPushButton::clicked, this, &TFrmOpenDir::btnOKClick);
  connect(btncancel, &QPushButton::clicked, this, &QDialog::reject);
  // Keyboard moves change the current index without a click, so both signals feed STVDirClick.
  connect(STVDir->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) { STVDirClick(current); });
  connect(STVDir, &QTreeView::clicked, this, &TFrmOpenDir::STVDirClick);
  // The tree reads folders in the background: rows above the opened folder may arrive after it
  // was scrolled into view.
  connect(model_, &QFileSystemModel::directoryLoaded, this, [this](const QString& loaded) {
    if (scrollTarget_.isEmpty()) return;
    // Example: target /home/a/b reacts to /home, /home/a or /home/a/b finishing loading. The root
    // needs its own test because "/" plus "/" is no prefix of the target.
    if (scrollTarget_ == loaded || scrollTarget_.startsWith(loaded + QLatin1Char('/')) ||
        loaded == QDir::rootPath())
      STVDir->scrollTo(model_->index(scrollTarget_), QAbstractItemView::PositionAtCenter);
  });
  // A folder renamed in the tree is the folder the box names.
  connect(model_, &QFileSystemModel::fileRenamed, this,
          [this](const QString& path, const QString& oldName, const QString& newName) {
            // The box is updated only while it still shows exactly the old path.
            if (CBoxDir->currentText() == QDir(path).filePath(oldName))
              CBoxDir->setEditText(QDir(path).filePath(newName));
          });
}

bool TFrmOpenDir::Choose(QWidget* parent, const std::string& settingsFile,
                         std::string& chosenFolder) {
  // chosenFolder is written only on OK; Cancel leaves it unchanged.
  TFrmOpenDir chooser(settingsFile, chosenFolder, parent);
  return chooser.exec() == QDialog::Accepted;
}

void TFrmOpenDir::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // shown_ makes the setup run once, even if the dialog is shown again.
  if (shown_) return;
  shown_ = true;
  ApplyLanguageFont(this);
  setWindowTitle(Tr("Download directory"));
  btnAddDirectory->setText(Tr("Add") + QLatin1Char(' ') + Tr("Directory"));
  btnOK->setText(Tr("OK"));
  btncancel->setText(Tr("Cancel"));
  // The recent folders; the keys of a fresh settings file hold none, and blank lines are no
  // choice.
  for (int n = 0; n < kRecentFolders; ++n) {
    const QString dir =
        QString::fromStdString(ReadSetting(settingsFile_, kBaseOption, DirKey(n), ""));
    if (!dir.trimmed().isEmpty()) CBoxDir->addItem(dir);
  }
  // No entry is selected, so the box shows the given folder rather than the newest recent one.
  CBoxDir->setCurrentIndex(-1);
  const QString chosen = QString::fromStdString(chosenFolder_);
  // Without a folder to show, the tree opens at the user's home.
  if (chosen.isEmpty() || !OpenPath(chosen)) OpenPath(QDir::homePath());
  CBoxDir->setEditText(chosen);
  CBoxDir->setFocus();
}

bool TFrmOpenDir::OpenPath(const QString& path) {
  QString clean = path.trimmed();
  if (clean.isEmpty()) return false;
  // cleanPath drops a trailing slash and "..", so "/home/a/" and "/home/a/../a" find the same
  // index.
  const QModelIndex index = model_->index(QDir::cleanPath(clean));
  if (!index.isValid()) return false;
  // Guards STVDirClick: setCurrentIndex below emits currentChanged, which must not replace the box
  // text with the model's path.
  opening_ = true;
  ShowTreeFrom(model_->filePath(index));
  // Each ancestor is expanded so the selected folder is visible.
  for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) STVDir->expand(up);
  STVDir->setCurrentIndex(index);
  STVDir->scrollTo(index, QAbstractItemView::PositionAtCenter);
  // The target is kept until the user picks a folder, so rows that load late can scroll it back.
  scrollTarget_ = model_->filePath(index);
  opening_ = false;
  return true;
}

void TFrmOpenDir::ShowTreeFrom(const QString& path) {
  // The tree starts at the user's home; a folder elsewhere shows the whole machine.
  const QString home = QDir::homePath();
  // Example: with home /home/a, "/home/ab" is not under home because the test needs "/home/a/".
  const bool underHome = path == home || path.startsWith(home + QLatin1Char('/'));
  const QModelIndex root = model_->index(underHome ? home : QDir::rootPath());
  if (STVDir->rootIndex() != root) STVDir->setRootIndex(root);
}

void TFrmOpenDir::FillPlaces() {
  for (auto location : {QStandardPaths::HomeLocation, QStandardPaths::DownloadLocation,
                        QStandardPaths::DesktopLocation}) {
    const QString path = QStandardPaths::writableLocation(location);
    if (path.isEmpty() || !QFileInfo(path).isDir()) continue;
    // Without a desktop or download folder of its own, the location is the home itself.
    if (location != QStandardPaths::HomeLocation && QDir(path) == QDir(QDir::homePath())) continue;
    auto* item = new QListWidgetItem(QStandardPaths::displayName(location), LbxPlaces);
    item->setData(Qt::UserRole, path);
    item->setToolTip(path);
    item->setIcon(style()->standardIcon(
        location == QStandardPaths::HomeLocation ? QStyle::SP_DirHomeIcon : QStyle::SP_DirIcon));
  }
  auto* machine = new QListWidgetItem(QDir::rootPath(), LbxPlaces);
  machine->setData(Qt::UserRole, QDir::rootPath());
  machine->setIcon(style()->standardIcon(QStyle::SP_DriveHDIcon));
}

void TFrmOpenDir::LbxPlacesClick(QListWidgetItem* item) {
  if (!item) return;
  const QString path = item->data(Qt::UserRole).toString();
  // The box changes only when the path has an index in the model.
  if (!OpenPath(path)) return;
  CBoxDir->setEditText(path);
}

QString TFrmOpenDir::SelectedPath() const {
  const QModelIndex index = STVDir->currentIndex();
  return index.isValid() ? model_->filePath(index) : QString();
}

void TFrmOpenDir::STVDirClick(const QModelIndex& index) {
  // Ignored while OpenPath moves the tree; a real pick ends the pending scroll.
  if (opening_ || !index.isValid()) return;
  scrollTarget_.clear();
  CBoxDir->setEditText(model_->filePath(index));
}

// Nothing happens when the box text names no folder the model knows.
void TFrmOpenDir::Button1Click() { OpenPath(CBoxDir->currentText()); }

void TFrmOpenDir::btnAddDirectoryClick() {
  const QModelIndex parent = STVDir->currentIndex();
  if (!parent.isValid()) return;
  // "New Folder", or the first free "New Folder (n)" when a folder of that name exists.
  const QDir dir(model_->filePath(parent));
  QString name = QStringLiteral("New Folder");
  // Example: with "New Folder" and "New Folder (2)" present, the name becomes "New Folder (3)";
  // the search stops at (99).
  for (int n = 2; dir.exists(name) && n < 100; ++n) name = QStringLiteral("New Folder (%1)").arg(n);
  const QModelIndex created = model_->mkdir(parent, name);
  if (!created.isValid()) return;
  STVDir->expand(parent);
  STVDir->setCurrentIndex(created);
  CBoxDir->setEditText(model_->filePath(created));
  STVDir->scrollTo(created);
  STVDir->setFocus();
  // The new folder opens for renaming at once, and the fileRenamed connection then updates the
  // box.
  STVDir->edit(created);
}

void TFrmOpenDir::btnOKClick() {
  // The recent folders move down one place; the oldest drops out.
  std::array<std::string, kRecentFolders> old;
  for (int n = 0; n < kRecentFolders; ++n)
    old[n] = ReadSetting(settingsFile_, kBaseOption, DirKey(n), "");
  // Example: Dir8 moves to Dir9 and Dir0 to Dir1, then Dir0 receives the box text, and the old
  // Dir9 is lost.
  for (int n = kRecentFolders - 1; n >= 1; --n)
    WriteSetting(settingsFile_, kBaseOption, DirKey(n), old[n - 1]);
  const std::string text = CBoxDir->currentText().toStdString();
  WriteSetting(settingsFile_, kBaseOption, DirKey(0), text);
  chosenFolder_ = text;
  accept();
}

}  // namespace halvoreen
