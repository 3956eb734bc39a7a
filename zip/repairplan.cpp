#include "zip/repairplan.h"

#include <algorithm>

namespace halvoreen {
namespace {

// A block under construction: its range, its entries' positions in the found order, and the
// smallest of them.
struct Group {
  RepairBlock block;
  size_t firstFound = 0;
};

void Absorb(Group& into, Group& from) {
  into.block.begin = std::min(into.block.begin, from.block.begin);
  into.block.end = std::max(into.block.end, from.block.end);
  into.block.entries.insert(into.block.entries.end(), from.block.entries.begin(),
                            from.block.entries.end());
  into.firstFound = std::min(into.firstFound, from.firstFound);
}

}  // namespace

int64_t RepairPlan::MissingBytes() const {
  int64_t sum = 0;
  for (const RepairBlock& b : blocks) sum += b.end - b.begin;
  return sum;
}

RepairPlan PlanRepair(const std::vector<ZipDamage>& damaged, int maxBlocks) {
  RepairPlan plan;
  plan.damagedEntries = static_cast<int>(damaged.size());
  std::vector<Group> groups;
  for (size_t i = 0; i < damaged.size(); ++i)
    groups.push_back({{damaged[i].first, damaged[i].last + 1, {static_cast<int>(i)}}, i});
  // In file order, ranges that overlap become one block, so no byte is counted twice.
  std::stable_sort(groups.begin(), groups.end(),
                   [](const Group& a, const Group& b) { return a.block.begin < b.block.begin; });
  std::vector<Group> merged;
  for (Group& g : groups) {
    if (!merged.empty() && g.block.begin < merged.back().block.end)
      Absorb(merged.back(), g);
    else
      merged.push_back(std::move(g));
  }
  // Too many: join the two neighbours with the smallest gap (the first such pair on a tie).
  while (static_cast<int>(merged.size()) > std::max(maxBlocks, 1)) {
    size_t best = 0;
    for (size_t i = 1; i + 1 < merged.size(); ++i) {
      const int64_t gap = merged[i + 1].block.begin - merged[i].block.end;
      if (gap < merged[best + 1].block.begin - merged[best].block.end) best = i;
    }
    Absorb(merged[best], merged[best + 1]);
    merged.erase(merged.begin() + static_cast<std::ptrdiff_t>(best) + 1);
  }
  // Blocks are numbered in the order their first entry was found.
  std::stable_sort(merged.begin(), merged.end(),
                   [](const Group& a, const Group& b) { return a.firstFound < b.firstFound; });
  for (Group& g : merged) {
    // Until here a block's entries are positions in the found order; now their numbers.
    std::sort(g.block.entries.begin(), g.block.entries.end());
    for (int& e : g.block.entries) e = damaged[static_cast<size_t>(e)].entry;
    if (g.block.entries.size() > 1) plan.mergedEntries += static_cast<int>(g.block.entries.size());
    plan.blocks.push_back(std::move(g.block));
  }
  return plan;
}

}  // namespace halvoreen
