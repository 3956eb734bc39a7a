// Address lists of the main window: "&Import List..." hands the addresses of a text file to the
// batch dialog in list mode; "Expo&rt List..." writes the Target of each selected row to a file.
#include <QFileDialog>
#include <QMessageBox>

#include "app/frmmain.h"
#include "control/engine.h"
#include "store/listfile.h"
#include "views/qt/joblistview.h"

namespace halvoreen {
namespace {

// Runs a modal dialog: open mode accepts only an existing file, save mode any name. Cancel or no
// selection returns an empty string, which both callers take as doing nothing.
QString RunFileDialog(QWidget* parent, const char* name, QFileDialog::AcceptMode mode) {
  QFileDialog dialog(parent);
  dialog.setObjectName(QString::fromLatin1(name));
  dialog.setAcceptMode(mode);
  dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                     : QFileDialog::AnyFile);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front();
}

}  // namespace

void TfrmMain::MmenuImportListClick() {
  // A set openFileDialog replaces the modal dialog.
  const QString path = openFileDialog
                           ? openFileDialog()
                           : RunFileDialog(this, "OpenFileDialog", QFileDialog::AcceptOpen);
  if (path.isEmpty()) return;
  // The pending batch texts are cleared before the read, so a failed read leaves nothing stale for
  // the batch dialog.
  handOff.PendingBatchUrls.clear();
  handOff.PendingBatchComments.clear();
  handOff.PendingBatchReferer.clear();
  const AddressListRead list = ReadAddressList(path.toStdString());
  if (!list.ok) {
    ShowError(list.error);
    return;
  }
  handOff.PendingBatchUrls = list.addresses;
  // One empty comment for each address keeps the two lists the same length.
  handOff.PendingBatchComments.assign(list.addresses.size(), std::string());
  handOff.BatchListMode = true;
  MmenuAddJobsClick();
}

void TfrmMain::MmenuExportListClick() {
  const QString path = saveFileDialog
                           ? saveFileDialog()
                           : RunFileDialog(this, "SaveFileDialog", QFileDialog::AcceptSave);
  if (path.isEmpty()) return;
  std::vector<std::string> targets;
  // Each selected row gives the text of its Target column, in selection order.
  for (int row : jobList_->SelectedRows())
    targets.push_back(engine_->rows().Rows()[row].texts[kColTarget]);
  // An empty error means that the file was written.
  const std::string error = WriteAddressList(path.toStdString(), targets);
  if (!error.empty()) ShowError(error);
}

}  // namespace halvoreen
