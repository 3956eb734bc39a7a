// Closing the main window: waiting jobs to "Stop", every connection stopped, the job file
// written after the last worker has ended (so a loading job keeps its block progress), the
// layout saved.
#include <QCloseEvent>
#include <QDialog>
#include <QLineEdit>

#include "store/numbers.h"
#include "store/settings.h"
#include "tests/app/mainwindow_fixture.h"
#include "tests/support/engine_harness.h"
#include "tests/support/peers.h"
#include "views/qt/joblistview.h"

namespace halvoreen {
namespace {

using namespace test;

// Adds nothing to MainWindowTest; both cases use its Open, engine() and w() helpers.
class ShutdownTest : public MainWindowTest {};

TEST_F(ShutdownTest, LoadingJobKeepsItsBlocksAndWaitingJobsStop) {
  TempDir www("halvoreen-shutdown");
  // 3 MiB (3145728 bytes) keeps the download running long enough for the window to close
  // mid-transfer.
  WriteFile(www.file("big.bin"), RandomBytes(3 * 1024 * 1024, 5));
  NginxPeer nginx(NginxOptions{www.path(), 50000});
  Open();
  // The 4 goes with the four currsize0 to currsize3 values that blocksDone adds up.
  const std::string loading = AddJob(nginx.url("/limited/big.bin"), 4);
  std::vector<std::string> waiting;
  for (int i = 0; i < 3; ++i) {
    waiting.push_back(AddJob(nginx.url("/limited/w" + std::to_string(i))));
    // The three waiting jobs are set to the wait state and never started, so only the close can
    // turn them to Stop.
    engine().rows().SetJobState(engine().store(), waiting.back(), kStateWait);
  }
  ASSERT_TRUE(engine().StartJob(loading));
  // Sums the progress of the four blocks in whatever store it is given, so the live store and the
  // file read back are measured the same way.
  auto blocksDone = [&](const JobStore& store) {
    int64_t sum = 0;
    for (int k = 0; k < 4; ++k)
      sum += IntegerOr(store.ReadJobValue(loading, "currsize" + std::to_string(k), "0"), 0);
    return sum;
  };
  // More than 100000 bytes means there is real block progress to lose when the window closes.
  ASSERT_TRUE(PumpUntil([&] { return blocksDone(engine().store()) > 100000; }, 30000));
  ASSERT_EQ(State(loading), kStateLoading);

  w().close();
  EXPECT_FALSE(w().isVisible());
  // close() returns only after every connection has finished, which is what lets the file below
  // hold the final progress.
  EXPECT_TRUE(engine().AllConnectionsFinished());
  // After StopAll the store answers nothing, so rows are found by their own copy of the key.
  for (const JobRow& row : engine().rows().Rows()) {
    if (row.jobKey != loading) {
      EXPECT_EQ(row.state, kStateStop) << row.texts[kColTarget];
    }
  }

  std::atomic<bool> stop{false};
  // A separate store with its own stop flag reads back the job file the shutdown wrote.
  JobStore onDisk(stop);
  ASSERT_TRUE(onDisk.Load(sandbox_.path("Halvoreen.job")));
  const int64_t size = IntegerOr(onDisk.ReadJobValue(loading, "size", "0"), 0);
  EXPECT_EQ(size, 3 * 1024 * 1024);
  const int64_t blocks = blocksDone(onDisk);
  EXPECT_GT(blocks, 100000);
  // More than was seen before the close but less than 3145728 bytes: the partial blocks were kept,
  // not reset and not completed; Phase is also not "4".
  EXPECT_LT(blocks, size);
  EXPECT_NE(onDisk.ReadJobValue(loading, "Phase", "0"), "4");
  // The loading job and the three waiting jobs.
  EXPECT_EQ(onDisk.ListJobs().size(), 4u);

  const std::string ini = sandbox_.path("Halvoreen.ini");
  EXPECT_EQ(ReadSetting(ini, "MainForm", "Width", ""), std::to_string(w().width()));
  EXPECT_EQ(ReadSetting(ini, "JobListWidth", "COLWIDTHS5", ""),
            std::to_string(w().jobList()->columnWidth(5)));
  EXPECT_EQ(ReadSetting(ini, "DropForm", "Left", ""), "0");

  // The next start resumes from the blocks kept.
  window_.reset();
  Open();
  // After the reopen, the first block's progress in the live store equals the value saved on disk.
  EXPECT_EQ(engine().store().ReadJobValue(loading, "currsize0", ""),
            onDisk.ReadJobValue(loading, "currsize0", ""));
}

TEST_F(ShutdownTest, ClosingWhileADialogIsOpenBringsTheDialogForward) {
  Open();
  bool closed = false;
  QObject::connect(&w(), &TfrmMain::Closed, [&closed] { closed = true; });
  // The first pass opens the Add dialog, the second the Edit dialog for a selected job.
  for (bool edit : {false, true}) {
    if (edit) {
      const std::string key = AddJob("http://127.0.0.1:1/edit.bin");
      w().jobList()->SelectRow(Row(key));
      w().MmenuEditClick();
    } else {
      w().MmenuAddClick();
    }
    PumpFor(20);
    QDialog* dialog = nullptr;
    // The last visible QDialog child is taken as the open dialog.
    for (QDialog* d : w().findChildren<QDialog*>())
      if (d->isVisible()) dialog = d;
    ASSERT_NE(dialog, nullptr) << edit;
    EXPECT_FALSE(w().isEnabled());
    auto* url = dialog->findChild<QLineEdit*>("EdtUrl");
    ASSERT_NE(url, nullptr);
    url->setText("http://127.0.0.1:1/typed-but-not-saved.bin");
    // The window manager's close button, and the Exit command of the tray.
    EXPECT_FALSE(w().close());
    w().MmenuExitClick();
    PumpFor(20);
    EXPECT_FALSE(closed) << edit;
    EXPECT_TRUE(w().isVisible());
    EXPECT_FALSE(engine().StopAll());
    ASSERT_TRUE(dialog->isVisible());
    // The typed text is still there, so the same dialog was brought forward rather than closed or
    // rebuilt.
    EXPECT_EQ(url->text(), "http://127.0.0.1:1/typed-but-not-saved.bin");
    dialog->reject();
    PumpFor(20);
    EXPECT_TRUE(w().isEnabled());
  }
  // With no dialog open, the close goes through and Closed is emitted.
  EXPECT_TRUE(w().close());
  EXPECT_TRUE(closed);
}

}  // namespace
}  // namespace halvoreen
