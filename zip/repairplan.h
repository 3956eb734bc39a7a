#pragma once
// Which blocks a repair writes for the damaged entries of an archive: one block per damaged range
// in the order the ranges were found; overlapping ranges share a block, and when more ranges
// remain than a job has blocks, the neighbours with the smallest gap between them are joined
// until they fit, so that every damaged byte is fetched again. Plain arithmetic.

#include <cstdint>
#include <vector>

#include "zip/ziptest.h"

namespace halvoreen {

struct RepairBlock {
  int64_t begin = 0;         // first byte
  int64_t end = 0;           // exclusive
  std::vector<int> entries;  // the damaged entries it covers, in the order found
  bool operator==(const RepairBlock&) const = default;
};

struct RepairPlan {
  std::vector<RepairBlock> blocks;  // block 0, 1, 2, ... of the job
  int damagedEntries = 0;
  // Entries that share their block with another entry.
  int mergedEntries = 0;
  int64_t MissingBytes() const;
};

RepairPlan PlanRepair(const std::vector<ZipDamage>& damaged, int maxBlocks);

}  // namespace halvoreen
