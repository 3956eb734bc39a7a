// The main window's batch commands: "Add &Batch..." and its toolbar button, the edit command with
// several rows, and import and export of address lists through real files.
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>

#include "dialogs/addjobs.h"
#include "dialogs/editjobs.h"
#include "store/cipher.h"
#include "tests/app/mainwindow_fixture.h"
#include "views/qt/joblistview.h"

namespace halvoreen {
namespace {

using namespace test;

// The first visible top-level widget of type D, or nullptr when there is none. This is how the
// tests reach dialogs that the commands open.
template <typename D>
D* OpenDialog() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<D*>(w); d && d->isVisible()) return d;
  return nullptr;
}

class BatchCommandsTest : public MainWindowTest {
 protected:
  // Dialogs left open belong to the main window and go with it.
  void SelectRows(const std::vector<std::string>& keys) {
    // The selection is cleared first, so only the given rows end up selected, each found through
    // its job key's current row.
    w().jobList()->clearSelection();
    for (const std::string& k : keys)
      w().jobList()->selectionModel()->select(
          w().jobList()->model()->index(Row(k), 0),
          QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  // Closes the next modal box and keeps its text.
  void CloseNextMessageBox() {
    // The box runs its own modal loop, which blocks the caller. The timer fires inside that loop
    // 50 ms later and records the text before closing the box.
    QTimer::singleShot(50, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        shown_.push_back(box->text());
        box->close();
      }
    });
  }
  // Texts of the closed boxes, in the order they were shown.
  QStringList shown_;
};

TEST_F(BatchCommandsTest, AddBatchGeneratesAndSelectsTheLastNewRow) {
  Open();
  const std::string old = AddJob("http://127.0.0.1:1/old.zip");
  w().jobList()->SelectRow(Row(old));
  QAction* command = w().action(QStringLiteral("MmenuAddJobs"));
  EXPECT_EQ(command->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Insert));
  EXPECT_TRUE(command->isEnabled());
  EXPECT_TRUE(ButtonEnabled("TBtnAddJobs"));
  w().findChild<QToolButton*>(QStringLiteral("TBtnAddJobs"))->click();
  // The toolbar button opens the dialog in generate mode, not list mode.
  TfrmAddJobs* d = OpenDialog<TfrmAddJobs>();
  ASSERT_NE(d, nullptr);
  EXPECT_FALSE(d->listMode());
  // While the dialog is open, the main window is disabled and the job selection is cleared.
  EXPECT_FALSE(w().isEnabled());
  EXPECT_FALSE(w().NoDialogOpen);
  EXPECT_TRUE(w().jobList()->SelectedRows().empty());
  d->findChild<QLineEdit*>(QStringLiteral("EdtUrlB"))
      ->setText(QStringLiteral("http://127.0.0.1:1/f"));
  d->findChild<QLineEdit*>(QStringLiteral("EdtUrlE"))->setText(QStringLiteral(".bin"));
  d->findChild<QSpinBox*>(QStringLiteral("SedtFrom"))->setValue(1);
  d->findChild<QSpinBox*>(QStringLiteral("SedtTo"))->setValue(20);
  // Numbers 1 to 20 with two digits each: 20 new rows plus the old one give 21, and the last
  // address ends in f20.bin.
  d->findChild<QSpinBox*>(QStringLiteral("SedtDc"))->setValue(2);
  d->findChild<QPushButton*>(QStringLiteral("BtnGenerate"))->click();
  // The QPointer goes null once the dialog is deleted, which is how the test sees that OK has
  // closed it.
  QPointer<TfrmAddJobs> guard(d);
  d->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
  ASSERT_TRUE(PumpUntil([&] { return guard.isNull(); }));
  EXPECT_TRUE(w().isEnabled());
  EXPECT_TRUE(w().NoDialogOpen);
  ASSERT_EQ(engine().rows().RowCount(), 21);
  const JobRow& last = engine().rows().Rows().back();
  EXPECT_EQ(last.texts[kColTarget], "http://127.0.0.1:1/f20.bin");
  EXPECT_EQ(last.caption, "Stop");
  // Only the last new row, index 20, ends up selected.
  EXPECT_EQ(w().jobList()->SelectedRows(), std::vector<int>{20});
  // Nothing was started.
  for (const JobRow& row : engine().rows().Rows()) EXPECT_EQ(row.state, kStateStop);
}

TEST_F(BatchCommandsTest, EditWithSeveralRowsOpensTheBatchEditWhenAllAreStopped) {
  Open();
  const std::string a = AddJob("http://127.0.0.1:1/a.zip");
  const std::string b = AddJob("http://127.0.0.1:1/b.zip");
  const std::string c = AddJob("http://127.0.0.1:1/c.zip");
  // c is done, so a selection that includes it opens no batch edit and leaves the window enabled.
  engine().rows().SetJobState(engine().store(), c, kStateDone);
  SelectRows({a, b, c});
  w().MmenuEditClick();
  EXPECT_EQ(OpenDialog<TFrmEditJobs>(), nullptr);
  EXPECT_TRUE(w().isEnabled());

  SelectRows({a, b});
  w().MmenuEditClick();
  TFrmEditJobs* d = OpenDialog<TFrmEditJobs>();
  ASSERT_NE(d, nullptr);
  EXPECT_FALSE(w().isEnabled());
  d->findChild<QLineEdit*>(QStringLiteral("edtsplit"))->setText(QStringLiteral("7"));
  d->btnOKClick();
  EXPECT_TRUE(w().isEnabled());
  EXPECT_TRUE(w().NoDialogOpen);
  // Only the two edited rows get the new split value, while c keeps 1.
  EXPECT_EQ(engine().store().ReadJobValue(a, "split", ""), "7");
  EXPECT_EQ(engine().store().ReadJobValue(b, "split", ""), "7");
  EXPECT_EQ(engine().store().ReadJobValue(c, "split", ""), "1");
}

TEST_F(BatchCommandsTest, ExportedRowsComeBackThroughImport) {
  Open();
  const std::string link = "qvd://" + EncipherValue("http://127.0.0.1:1/hidden.zip", kLinkKey);
  const std::vector<std::string> keys = {AddJob("http://127.0.0.1:1/one.zip"),
                                         AddJob("ftp://127.0.0.1:1/two.bin"), AddJob(link),
                                         AddJob("http://127.0.0.1:1/not-selected.zip")};
  SelectRows({keys[0], keys[1], keys[2]});
  const std::string path = sandbox_.path("list.txt");
  w().saveFileDialog = [&] { return QString::fromStdString(path); };
  w().action(QStringLiteral("MmenuExportList"))->trigger();
  // Only the three selected rows are written, in order, each ended by CR LF.
  EXPECT_EQ(ReadFile(path),
            "http://127.0.0.1:1/one.zip\r\nftp://127.0.0.1:1/two.bin\r\n" + link + "\r\n");

  // A cancelled file dialog does nothing.
  w().openFileDialog = [] { return QString(); };
  w().action(QStringLiteral("MmenuImportList"))->trigger();
  EXPECT_EQ(OpenDialog<TfrmAddJobs>(), nullptr);

  // A referer left from earlier must be cleared when the import opens its dialog.
  w().handOff.PendingBatchReferer = "left over";
  w().openFileDialog = [&] { return QString::fromStdString(path); };
  EXPECT_EQ(w().action(QStringLiteral("MmenuImportList"))->shortcut(),
            QKeySequence(Qt::CTRL | Qt::Key_I));
  w().action(QStringLiteral("MmenuImportList"))->trigger();
  TfrmAddJobs* d = OpenDialog<TfrmAddJobs>();
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->listMode());
  // On import, the link line is not taken as an address, so only two rows remain.
  ASSERT_EQ(d->list().RowCount(), 2);  // the link is not an address here
  EXPECT_EQ(d->list().rows()[0].texts[kBatchUrl], "http://127.0.0.1:1/one.zip");
  EXPECT_EQ(d->list().rows()[1].texts[kBatchUrl], "ftp://127.0.0.1:1/two.bin");
  EXPECT_FALSE(w().handOff.BatchListMode);
  EXPECT_EQ(w().handOff.PendingBatchReferer, "");
  // Both are jobs already: ticked and "OK", nothing is added.
  d->findChild<QListWidget*>(QStringLiteral("LviewUrlServer"))->item(0)->setCheckState(Qt::Checked);
  d->findChild<QListWidget*>(QStringLiteral("LviewUrlSuffix"))->item(0)->setCheckState(Qt::Checked);
  QPointer<TfrmAddJobs> guard(d);
  d->btnOKClick();
  ASSERT_TRUE(PumpUntil([&] { return guard.isNull(); }));
  // Still the four rows from before the export.
  EXPECT_EQ(engine().rows().RowCount(), 4);
}

TEST_F(BatchCommandsTest, FileErrorsAreShownWithTheSystemsText) {
  Open();
  w().openFileDialog = [&] { return QString::fromStdString(sandbox_.path("missing.txt")); };
  CloseNextMessageBox();
  w().MmenuImportListClick();
  ASSERT_EQ(shown_.size(), 1);
  // The message is the path, a colon and the system's text for the error, and no dialog follows.
  EXPECT_EQ(shown_[0].toStdString(), sandbox_.path("missing.txt") + ": No such file or directory");
  EXPECT_EQ(OpenDialog<TfrmAddJobs>(), nullptr);

  w().saveFileDialog = [&] { return QString::fromStdString(sandbox_.path("no/folder/list.txt")); };
  CloseNextMessageBox();
  w().MmenuExportListClick();
  ASSERT_EQ(shown_.size(), 2);
  // Exporting into a folder that does not exist fails with a message of the same form.
  EXPECT_TRUE(shown_[1].endsWith(QStringLiteral(": No such file or directory")));
}

}  // namespace
}  // namespace halvoreen
