#include "workers/blocklayout.h"

#include <algorithm>

namespace halvoreen {

BlockChoice ChooseBlock(const BlockList& blocks, int k, int64_t bufferSize, int64_t fileSize,
                        const std::function<bool(int)>& idle,
                        const std::function<int64_t(int)>& askedEnd) {
  BlockChoice choice;
  const auto& own = blocks[k];
  if (own && own->Next() < own->end) {
    choice.kind = BlockChoice::kContinue;
    choice.block = *own;
    return choice;
  }
  if (!own && k == 0) {
    choice.kind = BlockChoice::kFirst;
    choice.block = BlockRange{0, 0, fileSize};
    return choice;
  }
  // The takeover test comes before the split test, block by block.
  const bool allowTakeover = own.has_value();
  for (int d = 0; d < kBlocksPerJob; ++d) {
    if (!blocks[d]) continue;
    const int64_t cur = blocks[d]->Next();
    const int64_t end = blocks[d]->end;
    if (allowTakeover && idle(d) && cur < end) {
      choice.kind = BlockChoice::kTakeOver;
      choice.block = BlockRange{cur, 0, end};
    } else if (const int64_t mid = cur + (end - cur) / 2, asked = askedEnd ? askedEnd(d) : 0;
               cur + 5 * bufferSize < end && (asked <= mid || asked + 5 * bufferSize < end)) {
      choice.kind = BlockChoice::kSplit;
      choice.block = BlockRange{std::max(mid, asked), 0, end};
    } else {
      continue;
    }
    choice.from = d;
    return choice;
  }
  return choice;
}

int64_t JobTotal(int64_t size, const BlockList& blocks) {
  bool any = false;
  int64_t total = size;
  for (const auto& b : blocks) {
    if (!b) continue;
    any = true;
    total -= b->Missing();
  }
  return any ? total : 0;
}

void StartBlocksOver(BlockList& blocks, int64_t size) {
  for (int k = 0; k < kBlocksPerJob; ++k)
    if (blocks[k] || k == 0) blocks[k] = BlockRange{k == 0 ? 0 : size, 0, size};
}

BlockCheck CheckBlocks(BlockList& blocks, const std::array<bool, kBlocksPerJob>& unreadable,
                       int64_t size) {
  BlockCheck check;
  std::array<bool, kBlocksPerJob> distrusted{};
  auto distrust = [&](int k, BlockFault fault) {
    if (!distrusted[k]) check.untrusted.push_back({k, fault});
    distrusted[k] = true;
  };
  for (int k = 0; k < kBlocksPerJob; ++k) {
    if (!blocks[k]) continue;
    const BlockRange& b = *blocks[k];
    if (unreadable[k])
      distrust(k, BlockFault::kUnreadable);
    else if (b.begin < 0 || b.end < 0)
      distrust(k, BlockFault::kNegative);
    else if (b.begin > b.end)
      distrust(k, BlockFault::kBeginsAfterEnd);
    else
      continue;
    check.startOver = true;
  }
  if (check.startOver) {
    StartBlocksOver(blocks, size);
    return check;
  }
  for (int k = 0; k < kBlocksPerJob; ++k) {
    if (!blocks[k]) continue;
    BlockRange& b = *blocks[k];
    if (b.done < 0)
      distrust(k, BlockFault::kNegative);
    else if (b.end > size)
      distrust(k, BlockFault::kPastFileEnd);
    else if (b.done > b.end - b.begin)
      distrust(k, BlockFault::kCountTooLarge);
    b.end = std::min(b.end, size);
    b.begin = std::min(b.begin, b.end);
    if (distrusted[k]) b.done = 0;
  }
  // Blocks with bytes still to fetch never share bytes in a true record. A finished block may lie
  // under others: a zip repair makes the damaged ranges new blocks over the finished ones, and a
  // finished block, like a region no block covers, holds nothing still to fetch.
  auto pending = [&](int k) { return blocks[k] && blocks[k]->Missing() > 0; };
  for (int i = 0; i < kBlocksPerJob; ++i) {
    for (int j = i + 1; j < kBlocksPerJob; ++j) {
      if (!pending(i) || !pending(j)) continue;
      if (blocks[i]->begin < blocks[j]->end && blocks[j]->begin < blocks[i]->end) {
        distrust(i, BlockFault::kOverlaps);
        distrust(j, BlockFault::kOverlaps);
      }
    }
  }
  // In the order of their begins (the longer first at the same begin), a distrusted block counts
  // nothing and begins where the distrusted blocks before it end: together they still cover what
  // they covered, and no byte belongs to two of them.
  std::vector<int> order;
  for (int k = 0; k < kBlocksPerJob; ++k)
    if (distrusted[k]) order.push_back(k);
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    const BlockRange &x = *blocks[a], &y = *blocks[b];
    return x.begin != y.begin ? x.begin < y.begin : x.end > y.end;
  });
  int64_t covered = 0;
  for (int k : order) {
    BlockRange& b = *blocks[k];
    b.done = 0;
    b.begin = std::min(std::max(b.begin, covered), b.end);
    covered = std::max(covered, b.end);
  }
  return check;
}

std::vector<int> TrimBlocksToLength(BlockList& blocks, int64_t length) {
  std::vector<int> changed;
  for (int k = 0; k < kBlocksPerJob; ++k) {
    auto& b = blocks[k];
    if (!b || b->done == 0 || b->Next() <= length) continue;
    b->done = std::max<int64_t>(length - b->begin, 0);
    changed.push_back(k);
  }
  return changed;
}

}  // namespace halvoreen
