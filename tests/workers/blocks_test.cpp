// Block assignment: continue, take over, split, and the order of the scan.
#include "workers/blocks.h"

#include <gtest/gtest.h>

#include "tests/support/engine_harness.h"
#include "tests/support/peers.h"
#include "tests/support/sandbox.h"

namespace halvoreen {
namespace {

using test::EngineHarness;

// One stored block: its key, begin offset, bytes fetched ("currsize" in the store) and end offset.
struct Block {
  int k;
  int64_t begin, curr, end;
};

// Every test works on slot 0, bound to a job added through the harness. AssignBlock then reads and
// writes that job's values in the store.
class BlocksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    job_ = h_.AddJob("http://127.0.0.1:9/f.bin", 4);
    slot().SetSlotJob(job_);
  }
  JobSlot& slot() { return h_.engine().slots().job(0); }
  // The size goes both into the store and into the slot's SlotFileSize. Each block is written as
  // three keys whose names end in the block key, such as "beginpos0".
  void Put(const std::vector<Block>& blocks, int64_t size) {
    h_.store().WriteJobValue(job_, "size", std::to_string(size));
    slot().SlotFileSize = size;
    for (const Block& b : blocks) {
      h_.store().WriteJobValue(job_, "beginpos" + std::to_string(b.k), std::to_string(b.begin));
      h_.store().WriteJobValue(job_, "currsize" + std::to_string(b.k), std::to_string(b.curr));
      h_.store().WriteJobValue(job_, "endpos" + std::to_string(b.k), std::to_string(b.end));
    }
  }
  // A key that was never written reads as -1.
  int64_t Key(const std::string& key) {
    return std::stoll(h_.store().ReadJobValue(job_, key, "-1"));
  }
  EngineHarness h_;
  std::string job_;
};

// Nothing is recorded yet, so connection 0 gets 0 to 100,000, both in its connection state and as
// "endpos0" in the store.
TEST_F(BlocksTest, FirstConnectionOfANewJobTakesTheWholeFile) {
  slot().SlotFileSize = 100000;
  AssignBlock(h_.engine(), 0, 32768);
  ConnSlot& c = slot().conns[0];
  EXPECT_TRUE(c.ConnHasBlock);
  EXPECT_EQ(c.ConnStart, 0);
  EXPECT_EQ(c.ConnEnd, 100000);
  EXPECT_EQ(Key("endpos0"), 100000);
}

TEST_F(BlocksTest, SmallRemainderIsNotSplit) {
  // 100,000 bytes left is less than five receive buffers of 32,768: no block for connection 1.
  Put({{0, 0, 0, 100000}}, 100000);
  slot().conns[0].ConnIdle = false;
  slot().conns[1].ConnHasBlock = false;
  AssignBlock(h_.engine(), 1, 32768);
  EXPECT_FALSE(slot().conns[1].ConnHasBlock);
  // The absent "currsize1" key shows that nothing was written to the store for connection 1.
  EXPECT_EQ(h_.store().ReadJobValue(job_, "currsize1", "nosize"), "nosize");
}

// Block 0 is split at 500,000. Connection 0's end shrinks to 500,000 in memory and in the store.
// Connection 2's block is stored as begin 500,000, end 1,000,000 and 0 fetched.
TEST_F(BlocksTest, SplitsTheFirstQualifyingBlockNotTheLargest) {
  Put({{0, 0, 0, 1000000}, {1, 1000000, 0, 9000000}}, 9000000);
  slot().conns[0].ConnIdle = false;
  slot().conns[1].ConnIdle = false;
  slot().conns[2].ConnHasBlock = false;
  AssignBlock(h_.engine(), 2, 32768);
  ConnSlot& c = slot().conns[2];
  EXPECT_TRUE(c.ConnHasBlock);
  EXPECT_EQ(c.ConnStart, 500000);
  EXPECT_EQ(c.ConnEnd, 1000000);
  EXPECT_EQ(slot().conns[0].ConnEnd, 500000);
  EXPECT_EQ(Key("endpos0"), 500000);
  EXPECT_EQ(Key("beginpos2"), 500000);
  EXPECT_EQ(Key("endpos2"), 1000000);
  EXPECT_EQ(Key("currsize2"), 0);
}

// The 11 bytes left give a split at 11/2 = 5, so block 0 ends at 5 and block 1 runs from 5 to 11.
TEST_F(BlocksTest, SplitTruncatesTheMiddle) {
  Put({{0, 0, 0, 11}}, 11);
  slot().conns[0].ConnIdle = false;
  AssignBlock(h_.engine(), 1, 1);
  EXPECT_EQ(slot().conns[1].ConnStart, 5);
  EXPECT_EQ(Key("endpos0"), 5);
  EXPECT_EQ(Key("endpos1"), 11);
}

// Connection 0 resumes at begin + fetched = 300, and its file position is set to the same offset.
TEST_F(BlocksTest, ContinuesItsOwnUnfinishedBlock) {
  Put({{0, 0, 300, 1000}, {1, 1000, 0, 5000}}, 5000);
  AssignBlock(h_.engine(), 0, 100);
  EXPECT_EQ(slot().conns[0].ConnStart, 300);
  EXPECT_EQ(slot().conns[0].ConnEnd, 1000);
  EXPECT_EQ(slot().conns[0].ConnFilePos, 300);
}

// A job that ran with four connections restarted with two: connection 0 has finished its block;
// blocks 2 and 3 belong to idle connections.
TEST_F(BlocksTest, RestartWithFewerConnectionsSplitsBusyOrTakesOverIdle) {
  struct Case {
    int64_t block1Left;
    int64_t expectStart, expectEnd;
    const char* what;
  } cases[] = {
      {1000000, 1000000 + 500000, 2000000, "connection 1 has much left: split block 1"},
      {400, 2000000, 3000000, "connection 1 nearly done: take block 2 over whole"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put({{0, 0, 1000000, 1000000},
         {1, 1000000, 1000000 - c.block1Left, 2000000},
         {2, 2000000, 0, 3000000},
         {3, 3000000, 0, 4000000}},
        4000000);
    for (int k = 0; k < 10; ++k) slot().conns[k].ConnIdle = k >= 2;
    slot().conns[0].ConnIdle = false;
    slot().conns[1].ConnIdle = false;
    slot().conns[0].ConnHasBlock = false;
    AssignBlock(h_.engine(), 0, 32768);
    EXPECT_TRUE(slot().conns[0].ConnHasBlock);
    EXPECT_EQ(slot().conns[0].ConnStart, c.expectStart);
    EXPECT_EQ(slot().conns[0].ConnEnd, c.expectEnd);
    EXPECT_EQ(Key("beginpos0"), c.expectStart);
  }
}

// Block 0's next offset is 3e9 and 2e9 bytes are left, so the split is at 4e9. The total is 6e9 -
// (2e9 + 1e9) missing = 3e9, so 64-bit offsets are needed throughout.
TEST_F(BlocksTest, OffsetsBeyondFourGigabytes) {
  const int64_t size = 6'000'000'000LL;
  Put({{0, 0, 3'000'000'000LL, 5'000'000'000LL}, {1, 5'000'000'000LL, 0, size}}, size);
  slot().conns[0].ConnIdle = false;
  slot().conns[1].ConnIdle = false;
  AssignBlock(h_.engine(), 2, 8192);
  EXPECT_EQ(slot().conns[2].ConnStart, 4'000'000'000LL);
  EXPECT_EQ(JobTotal(h_.engine(), job_), 3'000'000'000LL);
}

TEST_F(BlocksTest, JobTotalCountsMissingBytesOfEveryBlock) {
  Put({{0, 0, 400, 1000}, {1, 1000, 0, 3000}, {2, 3000, 1000, 4000}}, 4000);
  // 4000 - (600 + 2000 + 0)
  EXPECT_EQ(JobTotal(h_.engine(), job_), 1400);
}

TEST(RecordedBlocksTest, BlocksOfAJobWithoutASizeCountNothing) {
  // A record that never learned its size but claims the whole file done: its partial file is
  // made anew, so every byte is fetched.
  EngineHarness h;
  // The server serves these 200,000 bytes. The job record claims all of them done, yet has no
  // "size" key.
  const std::string content = test::RandomBytes(200000, 21);
  test::ScriptedHttpServer server(test::ServeFile(content));
  const std::string n = std::to_string(content.size());
  const std::string job = h.AddJob(server.url("/s.bin"), 1, 8192,
                                   {{"currsize0", n}, {"beginpos0", "0"}, {"endpos0", n}});
  EXPECT_EQ(h.Run(job), kStateDone);
  EXPECT_TRUE(test::ReadFile(h.downloads() + "/s.bin") == content);
  EXPECT_TRUE(h.Logged(job,
                       "The job's record of its blocks cannot be used, the download starts "
                       "again"));
}

}  // namespace
}  // namespace halvoreen
