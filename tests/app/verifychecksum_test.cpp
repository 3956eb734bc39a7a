// "Verify checksum" of the job list's pop-up: enabled for one finished job with a checksum, and
// a file that no longer matches shows both values on its row while the job stays finished.
#include <gtest/gtest.h>

#include <QAction>

#include "store/checksum.h"
#include "store/jobrecord.h"
#include "tests/app/mainwindow_fixture.h"
#include "views/qt/joblistview.h"
#include "workers/filehash.h"

namespace halvoreen {
namespace {

using namespace test;

// Builds finished jobs straight in the store and the rows, without any download.
class VerifyChecksumTest : public MainWindowTest {
 protected:
  // Writes the content under downloads, sets size and progress to its length and the phase and row
  // to done. With an empty checksum no checksum key is written, which makes the job one without a
  // checksum.
  std::string FinishedJob(const std::string& name, const std::string& content,
                          const std::string& checksum) {
    const std::string key = AddJob("http://127.0.0.1:9/" + name, 1);
    const std::string file = sandbox_.path("downloads") + "/" + name;
    WriteFile(file, content);
    JobRecord rec(engine().store(), key);
    rec.SetText(jobkey::kLocalFile, file);
    rec.SetSize(static_cast<int64_t>(content.size()));
    rec.SetCurrSize(static_cast<int64_t>(content.size()));
    rec.SetPhase(kStateDone);
    if (!checksum.empty()) rec.SetText(jobkey::kChecksum, checksum);
    engine().rows().SetJobState(engine().store(), key, kStateDone);
    return key;
  }
  bool EntryEnabledFor(const std::string& key) {
    w().jobList()->SelectRow(Row(key));
    PumpFor(20);
    // Prepares the pop-up for the selected row, and the verify action's enabled state is read from
    // it.
    w().pMenuFileListPopup(QPoint(), false);
    return w().action("pMenuVerifyChecksum")->isEnabled();
  }
};

TEST_F(VerifyChecksumTest, AChangedFileShowsBothValuesOnItsRow) {
  Open();
  // The checksum is of "abc" while v.bin holds "abd", so the check must fail.
  const std::string sum = "sha-256=" + HashBytes("abc", ChecksumAlgo::kSha256);
  const std::string bare = FinishedJob("bare.bin", "abc", "");
  const std::string key = FinishedJob("v.bin", "abd", sum);
  EXPECT_FALSE(EntryEnabledFor(bare));
  ASSERT_TRUE(EntryEnabledFor(key));
  w().action("pMenuVerifyChecksum")->trigger();
  // The row's failure text fills only when the check has finished; it names the expected value and
  // the value computed from the file.
  ASSERT_TRUE(PumpUntil([&] { return !engine().RowOf(key)->failure.empty(); }));
  EXPECT_EQ(engine().RowOf(key)->failure, "Checksum mismatch: expected " + sum + ", got sha-256=" +
                                              HashBytes("abd", ChecksumAlgo::kSha256));
  // A mismatch leaves the job done, both on its row and as phase "4" in the store.
  EXPECT_EQ(engine().RowOf(key)->state, kStateDone);
  EXPECT_EQ(engine().store().ReadJobValue(key, jobkey::kPhase, ""), "4");
}

}  // namespace
}  // namespace halvoreen
