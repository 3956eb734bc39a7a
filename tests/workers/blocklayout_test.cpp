// The choice of a block and the downloaded total, as a table over block lists.
#include "workers/blocklayout.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <utility>
#include <vector>

namespace halvoreen {
namespace {

// Each B gives the block key k and the block's begin offset, count of bytes done, and end offset.
struct B {
  int k;
  int64_t begin, done, end;
};

// The list is indexed by the block key, so keys may be sparse and in any order; a later B with the
// same key replaces an earlier one.
BlockList Blocks(std::initializer_list<B> blocks) {
  BlockList list;
  for (const B& b : blocks) list[b.k] = BlockRange{b.begin, b.done, b.end};
  return list;
}

// The next offset of a block is begin + done. A split of a block with R bytes left there starts at
// next + R/2. For 0 done in 0..1,000,000 that is 500,000. With 600 done in 0..1000 it is 600 + 200
// = 800. Eleven bytes give 5. A block is split only when more than five buffers are left: 50 bytes
// with a buffer of 10 is not split. In the takeover case block 1 has 1,400 bytes left, under five
// buffers of 32,768, so idle block 2 is taken whole.
TEST(BlockLayoutTest, ChoosesTheBlockOfEachSituation) {
  using K = BlockChoice::Kind;
  struct Case {
    const char* what;
    BlockList blocks;
    int k;
    int64_t buffer, fileSize;
    std::set<int> idle;
    K kind;
    int from;
    BlockRange block;
  } cases[] = {
      {"a new job: connection 0 takes the whole file",
       {},
       0,
       8192,
       100000,
       {},
       K::kFirst,
       -1,
       {0, 0, 100000}},
      {"a new job: another connection finds nothing to split",
       Blocks({{0, 0, 0, 100000}}),
       1,
       32768,
       100000,
       {},
       K::kNone,
       -1,
       {}},
      {"its own unfinished block comes first",
       Blocks({{0, 0, 300, 1000}, {1, 1000, 0, 5000}}),
       0,
       100,
       5000,
       {1},
       K::kContinue,
       -1,
       {0, 300, 1000}},
      {"the first qualifying block is split, not the largest",
       Blocks({{0, 0, 0, 1000000}, {1, 1000000, 0, 9000000}}),
       2,
       32768,
       9000000,
       {},
       K::kSplit,
       0,
       {500000, 0, 1000000}},
      {"the split point is the middle of the remaining bytes, rounded down",
       Blocks({{0, 0, 0, 11}}),
       1,
       1,
       11,
       {},
       K::kSplit,
       0,
       {5, 0, 11}},
      {"the split counts from the next offset, not the block's begin",
       Blocks({{0, 0, 600, 1000}}),
       1,
       10,
       1000,
       {},
       K::kSplit,
       0,
       {800, 0, 1000}},
      {"exactly five buffers left is not split",
       Blocks({{0, 0, 0, 50}}),
       1,
       10,
       50,
       {},
       K::kNone,
       -1,
       {}},
      {"a finished connection takes over an idle connection's block whole",
       Blocks({{0, 0, 1000, 1000}, {1, 1000, 1998600, 2000000}, {2, 2000000, 0, 3000000}}),
       0,
       32768,
       3000000,
       {2},
       K::kTakeOver,
       2,
       {2000000, 0, 3000000}},
      {"block by block: a split of block 1 comes before the takeover of block 2",
       Blocks({{0, 0, 1000, 1000}, {1, 1000, 0, 2000000}, {2, 2000000, 0, 3000000}}),
       0,
       32768,
       3000000,
       {2},
       K::kSplit,
       1,
       {1000500, 0, 2000000}},
      {"takeover begins at the idle block's next offset",
       Blocks({{0, 0, 1000, 1000}, {1, 1000, 250, 2000}}),
       0,
       1000,
       2000,
       {1},
       K::kTakeOver,
       1,
       {1250, 0, 2000}},
      {"a connection without a block of its own only splits",
       Blocks({{0, 0, 0, 100}, {1, 100, 0, 200}}),
       3,
       100,
       200,
       {0, 1},
       K::kNone,
       -1,
       {}},
      {"a finished idle block is not taken over",
       Blocks({{0, 0, 100, 100}, {1, 100, 100, 200}}),
       0,
       1,
       200,
       {1},
       K::kNone,
       -1,
       {}},
      {"offsets beyond 4 GB",
       Blocks({{0, 0, 3'000'000'000LL, 5'000'000'000LL}, {1, 5'000'000'000LL, 0, 6'000'000'000LL}}),
       2,
       8192,
       6'000'000'000LL,
       {},
       K::kSplit,
       0,
       {4'000'000'000LL, 0, 5'000'000'000LL}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The idle predicate reports a connection as idle when its key is in the case's set.
    const BlockChoice got = ChooseBlock(c.blocks, c.k, c.buffer, c.fileSize,
                                        [&](int d) { return c.idle.count(d) > 0; });
    EXPECT_EQ(got.kind, c.kind);
    EXPECT_EQ(got.from, c.from);
    // When no block is chosen, the block in the result is not compared.
    if (c.kind != K::kNone) {
      EXPECT_EQ(got.block, c.block);
    }
  }
}

// A split never begins inside the range a block's connection has asked for.
TEST(BlockLayoutTest, ASplitLeavesTheAskedRangeWhole) {
  using K = BlockChoice::Kind;
  // Block 0 has 100,000 done, so its next offset is 100,000 and the middle of the 900,000 left is
  // 550,000. An asked range ending at 800,000 pushes the split there. If the range ends at
  // 990,000, only 10,000 bytes are left, under five buffers of 8192 (40,960). Block 1 is then
  // split at its middle, 1,500,000.
  const BlockList blocks = Blocks({{0, 0, 100000, 1000000}, {1, 1000000, 0, 2000000}});
  struct Case {
    const char* what;
    std::array<int64_t, 2> asked;
    K kind;
    int from;
    int64_t begin;
  } cases[] = {
      {"nothing asked: the middle", {0, 0}, K::kSplit, 0, 550000},
      {"asked before the middle: the middle", {300000, 0}, K::kSplit, 0, 550000},
      {"asked past the middle: where the asked range ends", {800000, 0}, K::kSplit, 0, 800000},
      {"asked to within five buffers of the end: the next block",
       {990000, 0},
       K::kSplit,
       1,
       1500000},
      {"every block asked whole: no split", {1000000, 2000000}, K::kNone, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const BlockChoice got = ChooseBlock(
        blocks, 2, 8192, 2000000, [](int) { return false; },
        [&](int d) { return d < 2 ? c.asked[static_cast<size_t>(d)] : 0; });
    EXPECT_EQ(got.kind, c.kind);
    EXPECT_EQ(got.from, c.from);
    if (c.kind != K::kNone) {
      EXPECT_EQ(got.block, (BlockRange{c.begin, 0, c.from == 0 ? 1000000 : 2000000}));
    }
  }
}

// A block is missing end - begin - done bytes. In the second case the missing bytes are 600 + 2000
// + 0, so the total is 4000 - 2600 = 1400. In the gap case only block 3's 1000 are missing, so the
// total is 4000 although bytes 1000 to 4000 belong to no block. Without any block the total is 0.
TEST(BlockLayoutTest, JobTotalIsTheSizeLessEveryBlocksMissingBytes) {
  struct Case {
    const char* what;
    int64_t size;
    BlockList blocks;
    int64_t total;
  } cases[] = {
      {"no block yet: nothing fetched whatever the size", 4000, {}, 0},
      {"blocks with missing bytes", 4000,
       Blocks({{0, 0, 400, 1000}, {1, 1000, 0, 3000}, {2, 3000, 1000, 4000}}), 1400},
      {"a gap between blocks is not counted missing", 5000,
       Blocks({{0, 0, 1000, 1000}, {3, 4000, 0, 5000}}), 4000},
      {"finished", 10, Blocks({{0, 0, 5, 5}, {1, 5, 5, 10}}), 10},
  };
  for (const Case& c : cases) EXPECT_EQ(JobTotal(c.size, c.blocks), c.total) << c.what;
}

// Trimming to 450 bytes changes blocks 1 and 2. Block 1's done bytes (400 + 100 = 500) reach past
// 450, so its done is cut to 50. Block 2 begins at 700, past the end, so its done goes to 0. The
// missing bytes are then 100, 250 and 300, and the total is 1000 - 650 = 350. A second trim to the
// same length changes nothing and returns an empty list.
TEST(BlockLayoutTest, APartialFileCutShortCountsWhatItLostAsMissing) {
  // Three blocks of a 1,000-byte file; the file on disk holds only its first 450 bytes.
  BlockList blocks = Blocks({{0, 0, 300, 400}, {1, 400, 100, 700}, {2, 700, 250, 1000}});
  EXPECT_EQ(TrimBlocksToLength(blocks, 450), (std::vector<int>{1, 2}));
  EXPECT_EQ(*blocks[0], (BlockRange{0, 300, 400}));   // within the file: kept
  EXPECT_EQ(*blocks[1], (BlockRange{400, 50, 700}));  // cut at the file's end
  EXPECT_EQ(*blocks[2], (BlockRange{700, 0, 1000}));  // wholly beyond it: from its start
  EXPECT_EQ(JobTotal(1000, blocks), 350);
  EXPECT_EQ(TrimBlocksToLength(blocks, 450), std::vector<int>{});
  BlockList whole = Blocks({{0, 0, 1000, 1000}});
  EXPECT_EQ(TrimBlocksToLength(whole, 1000), std::vector<int>{});
  EXPECT_EQ(TrimBlocksToLength(whole, 0), std::vector<int>{0});
  EXPECT_EQ(whole[0]->done, 0);
}

TEST(BlockLayoutTest, BlocksThatCannotBeTrueCountNothingAndKeepWhatTheyCover) {
  using F = BlockFault;
  struct Case {
    const char* what;
    BlockList blocks;
    std::vector<int> unreadable;
    BlockList expected;
    std::vector<std::pair<int, F>> faults;
    bool startOver;
  } cases[] = {
      {"a split, a takeover and empty blocks at the end are true",
       Blocks({{0, 0, 400, 400}, {1, 400, 100, 700}, {2, 700, 0, 1000}, {3, 1000, 0, 1000}}),
       {},
       Blocks({{0, 0, 400, 400}, {1, 400, 100, 700}, {2, 700, 0, 1000}, {3, 1000, 0, 1000}}),
       {},
       false},
      {"counts more than it holds, or a negative count: fetched again from its begin",
       Blocks({{0, 0, 500, 400}, {1, 400, -3, 1000}}),
       {},
       Blocks({{0, 0, 0, 400}, {1, 400, 0, 1000}}),
       {{0, F::kCountTooLarge}, {1, F::kNegative}},
       false},
      {"past the file's end: cut there, from its begin; wholly past it: empty",
       Blocks({{0, 0, 600, 600}, {1, 600, 900, 1500}, {2, 1200, 10, 1400}}),
       {},
       Blocks({{0, 0, 600, 600}, {1, 600, 0, 1000}, {2, 1000, 0, 1000}}),
       {{1, F::kPastFileEnd}, {2, F::kPastFileEnd}},
       false},
      {"a finished block under blocks still to fetch is true (a zip repair's record)",
       Blocks({{0, 200, 0, 500}, {1, 900, 50, 1000}, {5, 0, 1000, 1000}}),
       {},
       Blocks({{0, 200, 0, 500}, {1, 900, 50, 1000}, {5, 0, 1000, 1000}}),
       {},
       false},
      {"blocks still to fetch that overlap become adjacent and cover all they covered",
       Blocks({{0, 0, 300, 1000}, {1, 200, 0, 500}, {2, 900, 50, 1000}, {3, 0, 0, 0}}),
       {},
       Blocks({{0, 0, 0, 1000}, {1, 500, 0, 500}, {2, 1000, 0, 1000}, {3, 0, 0, 0}}),
       {{0, F::kOverlaps}, {1, F::kOverlaps}, {2, F::kOverlaps}},
       false},
      {"partly overlapping: the later one begins where the earlier ends",
       Blocks({{4, 0, 0, 600}, {7, 400, 200, 1000}, {0, 0, 0, 0}}),
       {},
       Blocks({{4, 0, 0, 600}, {7, 600, 0, 1000}, {0, 0, 0, 0}}),
       {{4, F::kOverlaps}, {7, F::kOverlaps}},
       false},
      {"a begin after its end: nothing tells what is missing, all starts over",
       Blocks({{0, 0, 300, 300}, {1, 900, 0, 300}, {2, 300, 0, 1000}}),
       {},
       Blocks({{0, 0, 0, 1000}, {1, 1000, 0, 1000}, {2, 1000, 0, 1000}}),
       {{1, F::kBeginsAfterEnd}},
       true},
      {"a negative end, or a value that is no number: all starts over",
       Blocks({{1, 0, 0, -5}, {2, 0, 10, 100}}),
       {2},
       Blocks({{0, 0, 0, 1000}, {1, 1000, 0, 1000}, {2, 1000, 0, 1000}}),
       {{1, F::kNegative}, {2, F::kUnreadable}},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BlockList blocks = c.blocks;
    // The flags are indexed by block key; a true flag marks a key whose stored values could not be
    // read.
    std::array<bool, kBlocksPerJob> unreadable{};
    for (int k : c.unreadable) unreadable[k] = true;
    const BlockCheck check = CheckBlocks(blocks, unreadable, 1000);
    EXPECT_EQ(blocks, c.expected);
    std::vector<std::pair<int, F>> faults;
    // The faults are compared as pairs of key and fault, in the order the check reports them.
    for (const UntrustedBlock& u : check.untrusted) faults.emplace_back(u.k, u.fault);
    EXPECT_EQ(faults, c.faults);
    EXPECT_EQ(check.startOver, c.startOver);
  }
}

}  // namespace
}  // namespace halvoreen
