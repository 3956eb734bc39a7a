// The proxy tab of the preferences: the list (row 0 "Direct Connection", then the entries in
// file order), the editor with its two states (browsing: list on, fields off; editing: the
// other way round), and the two default boxes. Every change reaches the settings file at once.
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

#include "options/BaseOption.h"
#include "store/proxylist.h"
#include "store/translation.h"
#include "ui_BaseOption.h"

namespace halvoreen {
namespace {

// Tr runs the text through the language table before it becomes a QString; Q reads the bytes as
// UTF-8 with their length, so a string_view need not end in a null.
QString Tr(const char* text) { return QString::fromStdString(T(text)); }
QString Tr(std::string_view text) { return QString::fromStdString(T(std::string(text))); }
QString Q(std::string_view text) { return QString::fromUtf8(text.data(), text.size()); }
std::string Std(const QString& text) { return text.toStdString(); }

// The grid's column order; addRow in FillProxyGrid fills its eight cells in this same order, so a
// new column must be added in both places.
enum Column { kName, kAddress, kPort, kType, kUser, kPassword, kNoCache, kPasv };

// The list never shows a password: a fixed mask, whatever its length.
const QString kPasswordMask = QStringLiteral("********");

}  // namespace

void TFrmBaseOption::SetUpProxyTab() {
  for (std::string_view type : kProxyTypes) ui_->cbxProxyType->addItem(Q(type));
  // The password box echoes "*" in every style.
  ui_->edtProxyPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
  QTableWidget* grid = ui_->SgridProxy;
  grid->horizontalHeader()->setStretchLastSection(false);
  // One line a row, as a list of names reads best.
  grid->setWordWrap(false);
  connect(grid, &QTableWidget::currentCellChanged, this,
          [this](int row) { SgridProxySelectCell(row); });
  connect(grid, &QTableWidget::cellDoubleClicked, this, [this] {
    if (ui_->BtnProxyEdit->isEnabled()) BtnProxyEditClick();
  });
  // Switching to the proxy tab rebuilds the list from the settings file, which also drops any edit
  // left open on that tab.
  connect(ui_->PCtlOption, &QTabWidget::currentChanged, this, [this](int index) {
    if (ui_->PCtlOption->widget(index) == ui_->TstProxy) FillProxyGrid();
  });
  connect(ui_->BtnProxyAdd, &QPushButton::clicked, this, &TFrmBaseOption::BtnProxyAddClick);
  connect(ui_->BtnProxyEdit, &QPushButton::clicked, this, &TFrmBaseOption::BtnProxyEditClick);
  connect(ui_->BtnProxyDelete, &QPushButton::clicked, this, &TFrmBaseOption::BtnProxyDeleteClick);
  connect(ui_->BtnProxyOK, &QPushButton::clicked, this, &TFrmBaseOption::BtnProxyOKClick);
  connect(ui_->BtnProxyCancel, &QPushButton::clicked, this, &TFrmBaseOption::BtnProxyCancelClick);
  // A click or the space bar: the box is a command that makes the selected row the default.
  connect(ui_->cboxdfhttp, &QCheckBox::clicked, this, &TFrmBaseOption::cboxdfhttpClick);
  connect(ui_->cboxdfftp, &QCheckBox::clicked, this, &TFrmBaseOption::cboxdfftpClick);
  FillProxyGrid();
}

// Empties the grid and rebuilds it: row 0 is a blank entry named after the first proxy type,
// followed by each entry read again from the settings file. It ends in ResetProxyEditor, so any
// open edit is dropped and row 0 is selected.
void TFrmBaseOption::FillProxyGrid() {
  QTableWidget* grid = ui_->SgridProxy;
  grid->setRowCount(0);
  const QString yes = Tr("Yes"), no = Tr("No");
  auto addRow = [&](const ProxyListEntry& e) {
    const int row = grid->rowCount();
    grid->insertRow(row);
    const QString texts[] = {Q(e.name),
                             Q(e.host),
                             Q(e.port),
                             Q(e.type),
                             Q(e.user),
                             e.password.empty() ? QString() : kPasswordMask,
                             e.noCache ? yes : no,
                             e.passive ? yes : no};
    for (int c = 0; c < 8; ++c) grid->setItem(row, c, new QTableWidgetItem(texts[c]));
    // The editor takes the password from here, not from the mask.
    grid->item(row, kPassword)->setData(Qt::UserRole, Q(e.password));
  };
  // Row 0 has no host, port or password. Its name is still what a default box writes when row 0 is
  // selected.
  ProxyListEntry direct;
  direct.name = std::string(kProxyTypes[0]);
  addRow(direct);
  for (const ProxyListEntry& e : ReadProxyList(settingsFile_)) addRow(e);
  ResetProxyEditor();
}

// Returns to browsing with empty fields and both boxes ticked. SetProxyEditing(false) must come
// first, because SgridProxySelectCell does nothing while OK is enabled. The direct call at the end
// covers a row 0 that was already current, where no change signal fires.
void TFrmBaseOption::ResetProxyEditor() {
  for (QLineEdit* field : {ui_->edtProxyName, ui_->edtProxyIP, ui_->edtProxyPort,
                           ui_->edtProxyUsername, ui_->edtProxyPassword})
    field->clear();
  ui_->cbxProxyType->setCurrentIndex(0);
  ui_->CbxProxyCache->setChecked(true);
  ui_->cbxProxyPasv->setChecked(true);
  editedName_.clear();
  SetProxyEditing(false);
  QTableWidget* grid = ui_->SgridProxy;
  if (grid->rowCount() > 0) {
    grid->setCurrentCell(0, 0);
    grid->selectRow(0);
    grid->scrollToItem(grid->item(0, 0));
  }
  SgridProxySelectCell(SelectedProxyRow());
}

// Only editing switches Edit and Delete off. While browsing, SgridProxySelectCell enables them
// according to the selected row.
void TFrmBaseOption::SetProxyEditing(bool editing) {
  for (QWidget* field : std::initializer_list<QWidget*>{
           ui_->edtProxyName, ui_->edtProxyIP, ui_->edtProxyPort, ui_->cbxProxyType,
           ui_->edtProxyUsername, ui_->edtProxyPassword, ui_->CbxProxyCache, ui_->cbxProxyPasv})
    field->setEnabled(editing);
  ui_->BtnProxyOK->setEnabled(editing);
  ui_->BtnProxyCancel->setEnabled(editing);
  ui_->BtnProxyAdd->setEnabled(!editing);
  ui_->SgridProxy->setEnabled(!editing);
  // The default boxes act on the list's selection, which is frozen while an entry is edited.
  ui_->cboxdfhttp->setEnabled(!editing);
  ui_->cboxdfftp->setEnabled(!editing);
  if (editing) {
    ui_->BtnProxyEdit->setEnabled(false);
    ui_->BtnProxyDelete->setEnabled(false);
  }
}

int TFrmBaseOption::SelectedProxyRow() const {
  const QTableWidget* grid = ui_->SgridProxy;
  const int row = grid->currentRow();
  return row >= 0 && row < grid->rowCount() ? row : -1;
}

QString TFrmBaseOption::ProxyRowName(int row) const {
  const QTableWidgetItem* item = ui_->SgridProxy->item(row, kName);
  return item ? item->text() : QString();
}

// Example: if HttpProxyDefault names the entry in row 2, selecting row 2 ticks the HTTP box and
// any other row clears it. With row -1 both boxes clear. Row 0 can be a default but cannot be
// edited or deleted.
void TFrmBaseOption::SgridProxySelectCell(int row) {
  if (ui_->BtnProxyOK->isEnabled()) return;  // editing: the buttons stay as they are
  ui_->BtnProxyAdd->setEnabled(true);
  ui_->BtnProxyEdit->setEnabled(row > 0);
  ui_->BtnProxyDelete->setEnabled(row > 0);
  const QString name = row >= 0 ? ProxyRowName(row) : QString();
  ui_->cboxdfhttp->setChecked(row >= 0 && name == Q(settings_.HttpProxyDefault));
  ui_->cboxdfftp->setChecked(row >= 0 && name == Q(settings_.FtpProxyDefault));
}

void TFrmBaseOption::BtnProxyAddClick() {
  editedName_.clear();
  SetProxyEditing(true);
  ui_->edtProxyName->setFocus();
}

void TFrmBaseOption::BtnProxyEditClick() {
  const int row = SelectedProxyRow();
  if (row <= 0) return;
  QTableWidget* grid = ui_->SgridProxy;
  auto text = [&](int column) { return grid->item(row, column)->text(); };
  SetProxyEditing(true);
  // The name as it was before the edit, passed with the new values to StoreProxyListEntry on OK.
  // Add leaves it empty.
  editedName_ = Std(text(kName));
  ui_->edtProxyName->setText(text(kName));
  ui_->edtProxyIP->setText(text(kAddress));
  ui_->edtProxyPort->setText(text(kPort));
  ui_->edtProxyUsername->setText(text(kUser));
  ui_->edtProxyPassword->setText(grid->item(row, kPassword)->data(Qt::UserRole).toString());
  // A stored type the box does not list falls back to the first type.
  const int type =
      ui_->cbxProxyType->findText(text(kType), Qt::MatchExactly | Qt::MatchCaseSensitive);
  ui_->cbxProxyType->setCurrentIndex(type >= 0 ? type : 0);
  // The cells hold the translated Yes or No, so comparing with the same translation reads them
  // back.
  ui_->CbxProxyCache->setChecked(text(kNoCache) == Tr("Yes"));
  ui_->cbxProxyPasv->setChecked(text(kPasv) == Tr("Yes"));
  ui_->edtProxyName->setFocus();
}

bool TFrmBaseOption::BtnProxyOKClick() {
  // Outside editing there is nothing to store, and a caller running this handler directly gets
  // success.
  if (!ui_->BtnProxyOK->isEnabled()) return true;
  ProxyListEntry entry;
  // Only the name is trimmed of blanks; the other fields are kept as typed.
  entry.name = std::string(TrimBlanks(Std(ui_->edtProxyName->text())));
  entry.host = Std(ui_->edtProxyIP->text());
  entry.port = Std(ui_->edtProxyPort->text());
  entry.type = Std(ui_->cbxProxyType->currentText());
  entry.user = Std(ui_->edtProxyUsername->text());
  entry.password = Std(ui_->edtProxyPassword->text());
  entry.noCache = ui_->CbxProxyCache->isChecked();
  entry.passive = ui_->cbxProxyPasv->isChecked();
  if (const ProxyEntryProblem problem = CheckProxyListEntry(entry);
      problem != ProxyEntryProblem::kNone) {
    // The proxy tab is brought forward so the warning is read beside the fields. The editor stays
    // open with what was typed, as it does after a failed write.
    ui_->PCtlOption->setCurrentWidget(ui_->TstProxy);
    messages.warn(this, Tr("Proxy"), Tr(ProxyEntryProblemText(problem)));
    return false;
  }
  if (!StoreProxyListEntry(settingsFile_, editedName_, entry)) {
    WarnNotWritten();
    return false;
  }
  // Rebuilding resets the editor: the list is on again and the edited name forgotten.
  FillProxyGrid();
  return true;
}

void TFrmBaseOption::BtnProxyCancelClick() { ResetProxyEditor(); }

void TFrmBaseOption::BtnProxyDeleteClick() {
  const int row = SelectedProxyRow();
  if (row <= 0) return;
  const QString name = ProxyRowName(row);
  // The question reads, for example, "delete proxy [office]": translated words followed by the
  // row's name in brackets.
  const QString text = Tr("delete") + QLatin1Char(' ') + Tr("proxy") + QStringLiteral(" [") + name +
                       QLatin1Char(']');
  if (!messages.ask(this, Tr("Select"), text)) return;
  // The list is rebuilt even when the delete failed, so it shows what the file holds.
  if (!DeleteProxyListEntry(settingsFile_, Std(name))) WarnNotWritten();
  FillProxyGrid();
}

// A click toggles the box first, so clicking a ticked box would untick it; the box is ticked back
// and the row's name written under key. The reload then puts what the file holds into settings_
// (straight from the file when reload_ is empty). If the write failed, the old default comes back
// and SgridProxySelectCell clears the tick. With no row selected, nothing is written.
void TFrmBaseOption::DefaultBoxClick(QCheckBox* box, const char* key) {
  const int row = SelectedProxyRow();
  if (row >= 0) {
    box->setChecked(true);
    if (!WriteSetting(settingsFile_, kBaseOption, key, Std(ProxyRowName(row)))) WarnNotWritten();
    settings_ = reload_ ? reload_() : LoadSettings(settingsFile_, 1024);
  }
  // The ticks follow the stored defaults; unticking changes nothing.
  SgridProxySelectCell(row);
}

void TFrmBaseOption::cboxdfhttpClick() { DefaultBoxClick(ui_->cboxdfhttp, "HttpProxyDefault"); }
void TFrmBaseOption::cboxdfftpClick() { DefaultBoxClick(ui_->cboxdfftp, "FtpProxyDefault"); }

}  // namespace halvoreen
