// Which blocks the damaged ranges become: order found, shared blocks for overlaps, and joins of the
// nearest neighbours when more ranges than blocks are damaged.
#include "zip/repairplan.h"

#include <gtest/gtest.h>

namespace halvoreen {
namespace {

struct Case {
  const char* what;
  std::vector<ZipDamage> damaged;  // in the order found
  int maxBlocks;
  std::vector<RepairBlock> blocks;
  int merged;
};

ZipDamage D(int entry, int64_t first, int64_t last) {
  return {entry, "e" + std::to_string(entry), first, last};
}

TEST(RepairPlanTest, BlocksForDamagedRanges) {
  const std::vector<Case> cases = {
      {"none", {}, 10, {}, 0},
      {"one range: exclusive end one past its last byte",
       {D(2, 5062, 5976)},
       10,
       {{5062, 5977, {2}}},
       0},
      {"two ranges keep the order found, not the file order",
       {D(7, 9000, 9999), D(3, 100, 199)},
       10,
       {{9000, 10000, {7}}, {100, 200, {3}}},
       0},
      {"touching ranges stay apart",
       {D(0, 0, 99), D(1, 100, 199)},
       10,
       {{0, 100, {0}}, {100, 200, {1}}},
       0},
      {"overlapping ranges share one block",
       {D(1, 50, 150), D(0, 0, 99)},
       10,
       {{0, 151, {1, 0}}},
       2},
      {"a range inside another", {D(4, 0, 1000), D(5, 10, 20)}, 10, {{0, 1001, {4, 5}}}, 2},
      {"three into two: the smaller gap is joined",
       {D(0, 0, 9), D(1, 100, 109), D(2, 115, 124)},
       2,
       {{0, 10, {0}}, {100, 125, {1, 2}}},
       2},
      {"a tie joins the first pair",
       {D(0, 0, 9), D(1, 20, 29), D(2, 40, 49)},
       2,
       {{0, 30, {0, 1}}, {40, 50, {2}}},
       2},
      {"joined blocks take the place of their first-found entry",
       {D(9, 900, 909), D(1, 100, 109), D(2, 115, 124), D(0, 0, 9)},
       3,
       {{900, 910, {9}}, {100, 125, {1, 2}}, {0, 10, {0}}},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RepairPlan plan = PlanRepair(c.damaged, c.maxBlocks);
    EXPECT_EQ(plan.blocks, c.blocks);
    EXPECT_EQ(plan.mergedEntries, c.merged);
    EXPECT_EQ(plan.damagedEntries, static_cast<int>(c.damaged.size()));
  }
}

// Twelve damaged entries spread over a file become ten blocks that still hold every damaged byte,
// and the bytes to fetch again grow only by the two smallest gaps.
TEST(RepairPlanTest, TwelveRangesBecomeTenBlocksCoveringEveryDamagedByte) {
  std::vector<ZipDamage> damaged;
  int64_t at = 0;
  int64_t sum = 0;
  const int64_t gaps[12] = {500, 40, 700, 900, 30, 800, 600, 1000, 650, 750, 850, 0};
  for (int i = 0; i < 12; ++i) {
    const int64_t length = 1000 + 37 * i;
    damaged.push_back(D(i, at, at + length - 1));
    sum += length;
    at += length + gaps[i];
  }
  const RepairPlan plan = PlanRepair(damaged, 10);
  ASSERT_EQ(plan.blocks.size(), 10u);
  EXPECT_EQ(plan.mergedEntries, 4);
  // The gaps of 40 (after entry 1) and 30 (after entry 4) are the ones fetched in addition.
  EXPECT_EQ(plan.MissingBytes(), sum + 40 + 30);
  EXPECT_EQ(plan.blocks[1].entries, (std::vector<int>{1, 2}));
  EXPECT_EQ(plan.blocks[3].entries, (std::vector<int>{4, 5}));
  for (const ZipDamage& d : damaged) {
    const bool covered =
        std::any_of(plan.blocks.begin(), plan.blocks.end(),
                    [&](const RepairBlock& b) { return b.begin <= d.first && d.last < b.end; });
    EXPECT_TRUE(covered) << d.name;
  }
  for (size_t i = 1; i < plan.blocks.size(); ++i)
    EXPECT_LE(plan.blocks[i - 1].end, plan.blocks[i].begin);
}

}  // namespace
}  // namespace halvoreen
