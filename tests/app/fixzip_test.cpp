// "Fix Corrupted Zip" in the main window: the messages, the job's row, record and map after a
// repair, the cases that change nothing, the command while a test runs, and a whole download
// damaged by a server, repaired and completed.
#include <QMessageBox>
#include <QProgressBar>
#include <cstdio>
#include <filesystem>

#include "store/jobrecord.h"
#include "tests/app/mainwindow_fixture.h"
#include "tests/support/damaged_zip_download.h"
#include "tests/support/engine_harness.h"
#include "tests/support/zip_fixtures.h"
#include "views/blockmap.h"
#include "views/qt/blockmapview.h"
#include "views/qt/joblistview.h"

namespace halvoreen {
namespace {

using namespace test;
namespace fs = std::filesystem;

class FixZipTest : public MainWindowTest {
 protected:
  // A finished job whose file is a copy of the archive.
  std::string FinishedJob(const std::string& archivePath, const std::string& name = "a.zip") {
    // Two connections, to match the two blocks the record is given below.
    const std::string key = AddJob("http://127.0.0.1:9/" + name, 2);
    // Each job's file is named after its archive or case, so several jobs made in one test do not
    // overwrite each other's file.
    file_ = sandbox_.path("downloads") + "/" + name;
    CopyArchive(archivePath, file_);
    // size_ is taken from the copy on disk, so the record, the ratio and the map geometry all use
    // the file's real length.
    size_ = static_cast<int64_t>(fs::file_size(file_));
    JobRecord rec(engine().store(), key);
    rec.SetText(jobkey::kLocalFile, file_);
    rec.SetSize(size_);
    rec.SetCurrSize(size_);
    // The two blocks split the file at size_ / 2, and the odd byte goes to the second. For
    // example, size 1001 gives {0, 500, 500} and {500, 501, 1001}, whose middle values add up to
    // 1001.
    rec.SetBlock(0, {0, size_ / 2, size_ / 2});
    rec.SetBlock(1, {size_ / 2, size_ - size_ / 2, size_});
    rec.SetPhase(kStateDone);
    // The row list keeps its own state, apart from the stored record, so both are set to done.
    engine().rows().SetJobState(engine().store(), key, kStateDone);
    return key;
  }
  void Select(const std::string& key) {
    w().jobList()->SelectRow(Row(key));
    // Lets the selection's effects reach the window before the test triggers a command.
    PumpFor(20);
  }
  // Answers the repair's message boxes as they come, until count have been seen.
  std::vector<std::string> TakeMessages(size_t count, int ms = 30000) {
    std::vector<std::string> texts;
    PumpUntil(
        [&] {
          // Only boxes with this object name count. Other dialogs are neither read nor answered.
          for (QMessageBox* box : w().findChildren<QMessageBox*>(QStringLiteral("FixZipMessage"))) {
            if (!box->isVisible()) continue;
            EXPECT_EQ(box->windowTitle(), "Fix corrupted zip file");
            texts.push_back(box->text().toStdString());
            // Accepting hides the box, so the next poll does not record it a second time.
            box->accept();
          }
          return texts.size() >= count;
        },
        ms);
    return texts;
  }
  void WaitForTheTest() {
    // A timeout records a fatal failure but only leaves this helper; the test itself goes on.
    ASSERT_TRUE(PumpUntil([&] { return !w().ZipCheckRunning(); }, 60000));
  }
  // The ten keys a repair could touch: sizes, phase, file, and the first two connections'
  // positions. Absent keys read as "", so comparing two snapshots also catches keys that appear.
  std::map<std::string, std::string> Record(const std::string& key) {
    std::map<std::string, std::string> out;
    for (const char* k : {"size", "currsize", "Phase", "LocalFile", "currsize0", "beginpos0",
                          "endpos0", "currsize1", "beginpos1", "endpos1"})
      out[k] = engine().store().ReadJobValue(key, k, "");
    return out;
  }
  // The face colour of each cell of the map on view, as painted.
  std::vector<uint32_t> ShownCells() {
    BlockMapView* map = w().blockMap();
    // Paints the map at the size it is shown. It must be called after the job is on view with the
    // same size_ as its record.
    const QImage shot = map->Render(0, 0, static_cast<int>(map->ShownWidth()),
                                    static_cast<int>(map->ShownHeight()));
    const BlockGeometry g = BlockGeometry::For(size_, w().blockMap()->model().mapWidth());
    std::vector<uint32_t> faces;
    for (int64_t c = 0; c < g.cells; ++c) {
      const CellPos p = g.Position(c);
      // Samples 5 pixels right of and below each cell's corner from the geometry. The mask drops
      // the top byte, so only the colour is compared.
      faces.push_back(shot.pixel(p.x + 5, static_cast<int>(p.y) + 5) & 0xFFFFFF);
    }
    return faces;
  }
  // Cells the map draws blank for the damaged ranges [first, last].
  std::vector<uint32_t> ExpectedCells(const std::vector<std::pair<int64_t, int64_t>>& ranges) {
    // The same geometry as ShownCells, so both vectors have g.cells entries in the same order.
    const BlockGeometry g = BlockGeometry::For(size_, w().blockMap()->model().mapWidth());
    std::vector<uint32_t> faces;
    for (int64_t c = 0; c < g.cells; ++c) {
      bool blank = false;
      for (const auto& [first, last] : ranges)
        blank = blank || (first < c * kBytesPerCell && c * kBytesPerCell < last + 1);
      faces.push_back(blank ? kCellBlankFace : kCellFinishFace);
    }
    return faces;
  }

  std::string file_;
  int64_t size_ = 0;
};

// An archive with enciphered entries is not called intact without saying which were not tested.
TEST_F(FixZipTest, IntactArchiveSaysNoCrcErrorAndStaysDone) {
  ZipFixtures fixtures;
  // The enciphered archive must add a count of untested entries to the same first line.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"zip-stream.zip", "No CRC error"},
      {"zip-crypt.zip",
       "No CRC error\n3 entries were not tested: they are enciphered, or compressed by a method "
       "the zip reader does not know"},
  };
  Open();
  for (const auto& [archive, says] : cases) {
    SCOPED_TRACE(archive);
    const std::string key = FinishedJob(fixtures.archive(archive).path, archive);
    // The snapshot is taken before the command, so a repair that rewrote any key would fail the
    // comparison below.
    const auto before = Record(key);
    Select(key);
    ASSERT_TRUE(Enabled("MenuFixCorruptedZip"));
    w().action("MenuFixCorruptedZip")->trigger();
    EXPECT_EQ(TakeMessages(1), std::vector<std::string>{says});
    WaitForTheTest();
    EXPECT_EQ(State(key), kStateDone);
    EXPECT_EQ(Record(key), before);
    EXPECT_TRUE(fs::exists(file_));
    EXPECT_TRUE(Enabled("MenuFixCorruptedZip"));
    // The progress bar must be hidden again once the check has ended.
    EXPECT_FALSE(w().findChild<QProgressBar*>("UnZipCheckProgressBar")->isVisible());
  }
}

TEST_F(FixZipTest, DamagedEntryIsShownAndItsRangeIsFetchedAgain) {
  ZipFixtures fixtures;
  Open();
  const FixtureArchive& a = fixtures.archive("zip-mixed.zip");
  const std::string key = FinishedJob(a.path);
  const FixtureEntry& e = a.entries[11];  // spans map cells 6 and 7
  DamageEntry(file_, e);
  Select(key);
  // The pop-up's entry is the same command.
  w().pMenuFileListPopup(QPoint(), false);
  ASSERT_TRUE(w().action("pMenuFixZip")->isEnabled());
  w().action("pMenuFixZip")->trigger();
  // Each damaged entry is reported as its first and last byte offsets, separated by one space.
  EXPECT_EQ(TakeMessages(1),
            std::vector<std::string>{std::to_string(e.first) + " " + std::to_string(e.last)});
  WaitForTheTest();

  EXPECT_EQ(State(key), kStateStop);
  const int64_t missing = e.last + 1 - e.first;
  // The received share drops by the entry's bytes, and integer division truncates. For example,
  // size 10000 with 350 bytes missing gives 9650 * 100 / 10000 = 96%.
  EXPECT_EQ(engine().rows().Rows()[Row(key)].texts[kColRatio],
            std::to_string((size_ - missing) * 100 / size_) + "%");
  // Connection 0 is given exactly the damaged range, with an end one past last and nothing
  // received yet.
  EXPECT_EQ(engine().store().ReadJobValue(key, "beginpos0", ""), std::to_string(e.first));
  EXPECT_EQ(engine().store().ReadJobValue(key, "endpos0", ""), std::to_string(e.last + 1));
  EXPECT_EQ(engine().store().ReadJobValue(key, "currsize0", ""), "0");
  EXPECT_EQ(engine().store().ReadJobValue(key, "Phase", ""), "0");
  // The finished name is gone and the file lives on under the partial name.
  EXPECT_FALSE(fs::exists(file_));
  EXPECT_TRUE(fs::exists(file_ + ".qvd"));
  // The job is on view with its range blank.
  EXPECT_EQ(w().CurrentJob(), key);
  const std::vector<uint32_t> cells = ShownCells();
  EXPECT_EQ(cells, ExpectedCells({{e.first, e.last}}));
  EXPECT_EQ(std::count(cells.begin(), cells.end(), kCellBlankFace), 2);
  EXPECT_TRUE(Enabled("MmenuStart"));
  // Start is offered and the repair is not, because the job is no longer done.
  EXPECT_FALSE(Enabled("MenuFixCorruptedZip"));
}

TEST_F(FixZipTest, TwelveDamagedEntriesAreShownAndTheMergeIsSaid) {
  ZipFixtures fixtures;
  Open();
  const FixtureArchive& a = fixtures.archive("py-gap.zip");
  const std::string key = FinishedJob(a.path);
  std::vector<std::string> want;
  // Indices 10 and 12 are skipped, so the damaged entries are not all contiguous.
  for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 13}) {
    DamageEntry(file_, a.entries[i]);
    want.push_back(std::to_string(a.entries[i].first) + " " + std::to_string(a.entries[i].last));
  }
  Select(key);
  w().action("MenuFixCorruptedZip")->trigger();
  // Twelve range messages and then one closing note about the merge.
  std::vector<std::string> texts = TakeMessages(13);
  WaitForTheTest();
  ASSERT_EQ(texts.size(), 13u);
  EXPECT_NE(texts.back().find("damaged entries were merged with their neighbours"),
            std::string::npos)
      << texts.back();
  texts.pop_back();
  EXPECT_EQ(texts, want);
  EXPECT_EQ(State(key), kStateStop);
  // Every connection from 0 to 9 starts again from nothing.
  for (int k = 0; k < 10; ++k)
    EXPECT_EQ(engine().store().ReadJobValue(key, ConnKey(jobkey::kCurrSize, k), ""), "0") << k;
}

TEST_F(FixZipTest, NothingChangesWhenTheArchiveCannotBeRepaired) {
  ZipFixtures fixtures;
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"not a zip archive", [&] { WriteFile(file_, std::string(static_cast<size_t>(size_), 'x')); },
       "Not a zip archive"},
      {"a file holds the partial name", [&] { WriteFile(file_ + ".qvd", "keep me"); },
       "File exists"},
      {"the file is gone", [&] { fs::remove(file_); }, "No such file"},
  };
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string key =
        FinishedJob(fixtures.archive("py-mixed.zip").path, std::string(c.what) + ".zip");
    // The damage is done before make, so in the first case the whole file is overwritten anyway.
    DamageEntry(file_, fixtures.archive("py-mixed.zip").entries[3]);
    c.make();
    // Snapshot taken after make, so the comparison checks only what the repair did.
    const auto before = Record(key);
    Select(key);
    w().action("MenuFixCorruptedZip")->trigger();
    const std::vector<std::string> texts = TakeMessages(1);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find(c.says), std::string::npos) << texts[0];
    WaitForTheTest();
    EXPECT_EQ(State(key), kStateDone);
    EXPECT_EQ(Record(key), before);
    if (std::string(c.what) == "a file holds the partial name") {
      EXPECT_EQ(ReadFile(file_ + ".qvd"), "keep me");
    }
  }
}

// While a damaged entry's message waits, the test waits too: the command is off, the window goes
// on, and closing the window drops the test without touching the job.
TEST_F(FixZipTest, ClosingTheWindowDuringATestLeavesTheJobAlone) {
  ZipFixtures fixtures;
  Open();
  const FixtureArchive& a = fixtures.archive("zip-mixed.zip");
  const std::string key = FinishedJob(a.path);
  DamageEntry(file_, a.entries[1]);
  // Two damaged entries: the check stops at the first message with work still left.
  DamageEntry(file_, a.entries[9]);
  Select(key);
  w().action("MenuFixCorruptedZip")->trigger();
  auto* bar = w().findChild<QProgressBar*>("UnZipCheckProgressBar");
  // Waits for the first message box but does not answer it.
  ASSERT_TRUE(PumpUntil([&] {
    for (QMessageBox* box : w().findChildren<QMessageBox*>("FixZipMessage"))
      if (box->isVisible()) return true;
    return false;
  }));
  EXPECT_TRUE(w().ZipCheckRunning());
  EXPECT_TRUE(bar->isVisible());
  // A value strictly between 0 and 100 shows the check is held partway.
  EXPECT_GT(bar->value(), 0);
  EXPECT_LT(bar->value(), 100);
  // Even a refresh that asks for the commands leaves the repair off while the check runs.
  w().RefreshCommands(key, false);
  EXPECT_FALSE(Enabled("MenuFixCorruptedZip"));
  w().close();
  // The window is destroyed with the message box still open.
  window_.reset();
  EXPECT_TRUE(fs::exists(file_));
  EXPECT_FALSE(fs::exists(file_ + ".qvd"));
  std::atomic<bool> stop{false};
  // A fresh store loaded from the job file shows what was saved to disk, not what the engine holds
  // in memory.
  JobStore store(stop);
  store.Load(sandbox_.path("Halvoreen.job"));
  EXPECT_EQ(store.ReadJobValue(key, "Phase", ""), "4");
}

// A real download damaged in two entries by the server, repaired in the window, started again:
// only the damaged ranges are asked for, and the file ends equal to the server's.
TEST_F(FixZipTest, DownloadDamagedByTheServerIsRepairedAndCompleted) {
  DamagedZipDownload download;
  Open();
  const std::string key = AddJob(download.url(), 4);
  Select(key);
  w().MmenuStartClick();
  ASSERT_TRUE(PumpUntil([&] { return State(key) == kStateDone; }, 180000));
  // The path comes from the record, because the download chose it.
  file_ = engine().store().ReadJobValue(key, "LocalFile", "");
  size_ = static_cast<int64_t>(fs::file_size(file_));
  // Confirms the server's damage reached the file before the repair.
  ASSERT_NE(Sha256OfFile(file_), download.sha256());
  // Corruption stops before the repair, so the refetched ranges arrive intact.
  download.server().StopCorrupting();

  Select(key);
  w().action("MenuFixCorruptedZip")->trigger();
  std::vector<std::string> want;
  std::vector<std::pair<int64_t, int64_t>> ranges;
  // The expected messages and blank ranges follow the order of the damaged entries.
  for (const FixtureEntry& e : download.damaged()) {
    want.push_back(std::to_string(e.first) + " " + std::to_string(e.last));
    ranges.emplace_back(e.first, e.last);
  }
  EXPECT_EQ(TakeMessages(2), want);
  WaitForTheTest();
  ASSERT_EQ(State(key), kStateStop);
  EXPECT_TRUE(fs::exists(file_ + ".qvd"));
  EXPECT_EQ(ShownCells(), ExpectedCells(ranges));

  w().MmenuStartClick();
  ASSERT_TRUE(PumpUntil([&] { return State(key) == kStateDone; }, 180000));
  EXPECT_EQ(Sha256OfFile(file_), download.sha256());
  const auto fetched = OnlyDamagedRangesFetched(download.server().requests(), download.damaged());
  EXPECT_TRUE(fetched);
  // Prints the check's message into the test log.
  std::printf("%s\n", fetched.message());
}

}  // namespace
}  // namespace halvoreen
