#include "workers/blocklayout.h"

#include <algorithm>

namespace halvoreen {

BlockChoice ChooseBlock(const BlockList& blocks, int k, int64_t bufferSize, int64_t fileSize,
                        const std::function<bool(int)>& idle) {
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
    } else if (cur + 5 * bufferSize < end) {
      choice.kind = BlockChoice::kSplit;
      choice.block = BlockRange{cur + (end - cur) / 2, 0, end};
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
