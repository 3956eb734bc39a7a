#pragma once
// The block layout of a job as plain functions over its block list: which block a connection
// takes next, and how much of the file is done. No store, slots or locks: the callers read the
// blocks, decide here, and write the result.

#include <cstdint>
#include <functional>
#include <vector>

#include "store/jobrecord.h"

namespace halvoreen {

struct BlockChoice {
  enum Kind {
    kNone,      // nothing left for this connection
    kContinue,  // its own block still has bytes missing
    kFirst,     // block 0 of a job without blocks: the whole file
    kTakeOver,  // the rest of an idle connection's block
    kSplit,     // the second half of another connection's remaining bytes
  };
  Kind kind = kNone;
  int from = -1;     // the connection whose block was taken over or split
  BlockRange block;  // connection k's block after the choice (kNone: unchanged)
};

// Connection k asks for a block. Its own unfinished block comes first; connection 0 of a job
// without blocks takes the whole file of fileSize bytes; otherwise the blocks are looked at in
// ascending order, and the first that qualifies is used: an idle connection's unfinished block is
// taken over (only when connection k had a block of its own), a block with more than five
// receive buffers left is split in the middle of its remaining bytes.
BlockChoice ChooseBlock(const BlockList& blocks, int k, int64_t bufferSize, int64_t fileSize,
                        const std::function<bool(int)>& idle);

// The downloaded total: size minus the bytes still missing in all blocks; 0 while no block exists
// (nothing has been fetched then, whatever the size says).
int64_t JobTotal(int64_t size, const BlockList& blocks);

// The blocks of a partial file that holds only its first length bytes: what a block counts
// beyond that length is counted as missing again. Returns the blocks that changed.
std::vector<int> TrimBlocksToLength(BlockList& blocks, int64_t length);

}  // namespace halvoreen
