// A zip repair applied to a finished job: the record's keys, the row, the file's name and the job
// file on disk, and every case in which nothing may change.
#include <gtest/gtest.h>

#include <filesystem>

#include "store/jobrecord.h"
#include "tests/support/engine_harness.h"
#include "tests/support/zip_fixtures.h"
#include "workers/blocklayout.h"
#include "zip/ziptest.h"

namespace halvoreen {
namespace {

using namespace test;
namespace fs = std::filesystem;

// Fixture that builds a finished three-connection job over a copied fixture archive and reads its
// record both from the live store and from the job file on disk.
class ZipFixTest : public ::testing::Test {
 protected:
  // A job that downloaded the archive with three connections and finished.
  std::string FinishedJob(const FixtureArchive& a) {
    const std::string key = h_.AddJob("http://127.0.0.1:9/" + a.name, 3);
    file_ = h_.downloads() + "/" + a.name;
    CopyArchive(a.path, file_);
    // The size is taken from the copied file, so the blocks below match its real length.
    size_ = static_cast<int64_t>(fs::file_size(file_));
    JobRecord rec(h_.store(), key);
    rec.SetText(jobkey::kLocalFile, file_);
    rec.SetSize(size_);
    rec.SetCurrSize(size_);
    // The blocks are given as {begin, done, end} and are not in file order. With a size of 300
    // they are {0,100,100}, {200,100,300} and {100,100,200}, so block 1 also takes the remainder
    // of the division.
    const int64_t third = size_ / 3;
    rec.SetBlock(0, {0, third, third});
    rec.SetBlock(1, {2 * third, size_ - 2 * third, size_});
    rec.SetBlock(2, {third, third, 2 * third});
    rec.SetPhase(kStateDone);
    h_.engine().rows().SetJobState(h_.store(), key, kStateDone);
    return key;
  }
  // A snapshot of the keys a repair may touch. currsize3 is included so that writing to a fourth
  // block also changes the snapshot.
  std::map<std::string, std::string> Record(const std::string& key) {
    std::map<std::string, std::string> out;
    for (const char* k :
         {"size", "currsize", "Phase", "LocalFile", "currsize0", "beginpos0", "endpos0",
          "currsize1", "beginpos1", "endpos1", "currsize2", "beginpos2", "endpos2", "currsize3"})
      out[k] = h_.Value(key, k);
    return out;
  }
  // The job file as the next start of the program reads it.
  std::string Stored(const std::string& key, const std::string& name) {
    // A separate store with its own stop flag loads the job file itself, so the values come from
    // disk and not from the harness's memory.
    std::atomic<bool> stop{false};
    JobStore store(stop);
    store.Load(h_.sandbox().path("Halvoreen.job"));
    return store.ReadJobValue(key, name, "absent");
  }
  const JobRow& Row(const std::string& key) { return *h_.engine().RowOf(key); }

  ZipFixtures fixtures_;
  EngineHarness h_;
  std::string file_;
  int64_t size_ = 0;
};

TEST_F(ZipFixTest, OneDamagedEntryBecomesBlockZero) {
  const FixtureArchive& a = fixtures_.archive("zip-mixed.zip");
  const std::string key = FinishedJob(a);
  DamageEntry(file_, a.entries[2]);
  const std::string damagedSha = Sha256OfFile(file_);
  const auto before = Record(key);
  const ZipTestResult test = TestZipArchive(file_);
  ASSERT_TRUE(test.ok()) << test.error;
  // The repair gets the damaged entries exactly as the zip test reported them.
  const ZipRepairOutcome out = h_.engine().ApplyZipRepair(key, test.damaged);
  ASSERT_TRUE(out.applied()) << out.error;
  EXPECT_TRUE(out.flushed);

  // Block 0 becomes the entry's byte range, with last made exclusive and nothing done. An entry
  // spanning bytes 1000..1999 gives beginpos0 1000 and endpos0 2000, and currsize drops by 1000;
  // blocks 1 and 2 keep their values.
  const int64_t first = a.entries[2].first, last = a.entries[2].last;
  auto want = before;
  want["currsize0"] = "0";
  want["beginpos0"] = std::to_string(first);
  want["endpos0"] = std::to_string(last + 1);
  want["currsize"] = std::to_string(size_ - (last + 1 - first));
  want["Phase"] = "0";
  EXPECT_EQ(Record(key), want);
  // The stored current size must agree with the total worked out from the blocks.
  EXPECT_EQ(JobRecordView(h_.store(), key).CurrSize(),
            JobTotal(size_, JobRecordView(h_.store(), key).Blocks()));
  // The row, the map and the file.
  EXPECT_EQ(Row(key).state, kStateStop);
  // The ratio is an integer percent: with a size of 10000 and 1000 bytes missing it reads 90%.
  EXPECT_EQ(Row(key).texts[kColRatio],
            std::to_string((size_ - (last + 1 - first)) * 100 / size_) + "%");
  EXPECT_EQ(h_.listener().redrawnMaps, std::vector<std::string>{key});
  // The file moves to its .qvd name with its bytes unchanged, which the hash taken before the
  // repair proves.
  EXPECT_FALSE(fs::exists(file_));
  EXPECT_EQ(Sha256OfFile(file_ + ".qvd"), damagedSha);
  // Already on disk, without waiting for a paced flush.
  EXPECT_EQ(Stored(key, "Phase"), "0");
  EXPECT_EQ(Stored(key, "endpos0"), std::to_string(last + 1));
}

TEST_F(ZipFixTest, TwoDamagedEntriesBecomeBlocksZeroAndOneInTheOrderFound) {
  const FixtureArchive& a = fixtures_.archive("zip-stream.zip");
  const std::string key = FinishedJob(a);
  // Entry 9 is damaged before entry 3, yet entry 3 lands in block 0: the blocks follow the order
  // of test.damaged, not the order of damage.
  DamageEntry(file_, a.entries[9]);
  DamageEntry(file_, a.entries[3]);
  const ZipTestResult test = TestZipArchive(file_);
  ASSERT_TRUE(test.ok()) << test.error;
  const ZipRepairOutcome out = h_.engine().ApplyZipRepair(key, test.damaged);
  ASSERT_TRUE(out.applied()) << out.error;
  const auto& e3 = a.entries[3];
  const auto& e9 = a.entries[9];
  EXPECT_EQ(h_.Value(key, "beginpos0"), std::to_string(e3.first));
  EXPECT_EQ(h_.Value(key, "endpos0"), std::to_string(e3.last + 1));
  EXPECT_EQ(h_.Value(key, "beginpos1"), std::to_string(e9.first));
  EXPECT_EQ(h_.Value(key, "endpos1"), std::to_string(e9.last + 1));
  EXPECT_EQ(h_.Value(key, "currsize0"), "0");
  EXPECT_EQ(h_.Value(key, "currsize1"), "0");
  // Block 2 keeps its finished state.
  EXPECT_EQ(h_.Value(key, "currsize2"), std::to_string(size_ / 3));
  const int64_t missing = (e3.last + 1 - e3.first) + (e9.last + 1 - e9.first);
  EXPECT_EQ(h_.Value(key, "currsize"), std::to_string(size_ - missing));
  EXPECT_EQ(Row(key).texts[kColRatio], std::to_string((size_ - missing) * 100 / size_) + "%");
}

TEST_F(ZipFixTest, TwelveDamagedEntriesFitInTenBlocks) {
  const FixtureArchive& a = fixtures_.archive("py-gap.zip");
  const std::string key = FinishedJob(a);
  for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 13}) DamageEntry(file_, a.entries[i]);
  const ZipTestResult test = TestZipArchive(file_);
  ASSERT_TRUE(test.ok()) << test.error;
  ASSERT_EQ(test.damaged.size(), 12u);
  const ZipRepairOutcome out = h_.engine().ApplyZipRepair(key, test.damaged);
  ASSERT_TRUE(out.applied()) << out.error;
  // Twelve ranges fit into ten blocks only if some blocks hold more than one entry, so the plan
  // must report merged entries.
  ASSERT_EQ(out.plan.blocks.size(), 10u);
  EXPECT_GE(out.plan.mergedEntries, 3);
  const BlockList blocks = JobRecordView(h_.store(), key).Blocks();
  int64_t missing = 0;
  for (int k = 0; k < 10; ++k) {
    ASSERT_TRUE(blocks[k]);
    EXPECT_EQ(blocks[k]->done, 0);
    missing += blocks[k]->Missing();
  }
  EXPECT_EQ(h_.Value(key, "currsize"), std::to_string(size_ - missing));
  for (const ZipDamage& d : test.damaged) {
    bool covered = false;
    // Each damaged range must lie inside some block's begin..end, with end exclusive, so that
    // every bad byte is downloaded again.
    for (const auto& b : blocks) covered = covered || (b->begin <= d.first && d.last < b->end);
    EXPECT_TRUE(covered) << d.name;
  }
}

// Whatever stands in the way, the file keeps its name and the record every value.
TEST_F(ZipFixTest, NothingChangesWhenTheRepairCannotBeDone) {
  const FixtureArchive& a = fixtures_.archive("zip-mixed.zip");
  struct Case {
    const char* what;
    std::function<void(const std::string& key)> make;
    const char* says;
  };
  // The cases cover an occupied partial name, a file of the wrong length, a missing file, an
  // unfinished job and an empty damage list.
  const std::vector<Case> cases = {
      {"a file holds the partial name",
       [&](const std::string&) { WriteFile(file_ + ".qvd", "mine"); }, "File exists"},
      {"the file is not the job's size",
       [&](const std::string&) { fs::resize_file(file_, static_cast<uintmax_t>(size_ + 1)); },
       "length differs"},
      {"the file is gone", [&](const std::string&) { fs::rename(file_, file_ + ".moved"); },
       "No such file"},
      {"the job is not finished",
       [&](const std::string& key) { h_.engine().rows().SetJobState(h_.store(), key, kStateStop); },
       "not finished"},
      {"nothing is damaged", [](const std::string&) {}, "Nothing to repair"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string key = FinishedJob(a);
    // The damage is done before each case's change, so the damage list comes from a readable
    // archive.
    DamageEntry(file_, a.entries[1]);
    std::vector<ZipDamage> damaged = TestZipArchive(file_).damaged;
    ASSERT_EQ(damaged.size(), 1u);
    // The empty-list case is recognised by its expected message.
    if (std::string(c.says) == "Nothing to repair") damaged.clear();
    c.make(key);
    // The snapshot is taken after the case's change, so only ApplyZipRepair's own effect is
    // compared.
    const auto before = Record(key);
    const bool hadFile = fs::exists(file_);
    const std::string partialBefore = fs::exists(file_ + ".qvd") ? ReadFile(file_ + ".qvd") : "";
    const int stateBefore = Row(key).state;
    const ZipRepairOutcome out = h_.engine().ApplyZipRepair(key, damaged);
    EXPECT_FALSE(out.applied());
    EXPECT_NE(out.error.find(c.says), std::string::npos) << out.error;
    EXPECT_EQ(Record(key), before);
    EXPECT_EQ(fs::exists(file_), hadFile);
    EXPECT_EQ(fs::exists(file_ + ".qvd") ? ReadFile(file_ + ".qvd") : "", partialBefore);
    EXPECT_EQ(Row(key).state, stateBefore);
    EXPECT_TRUE(h_.listener().redrawnMaps.empty());
    // Removing the job and any leftover files lets the next case copy the archive to the same path
    // again.
    h_.engine().DeleteJobs({key}, false);
    fs::remove(file_ + ".qvd");
    fs::remove(file_ + ".moved");
  }
}

}  // namespace
}  // namespace halvoreen
