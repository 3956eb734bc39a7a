#pragma once
// The block layout of a job as plain functions over its block list: which block a connection
// takes next, and how much of the file is done. No store, slots or locks: the callers read the
// blocks, decide here, and write the result.

#include <array>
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
// A split never begins inside the range the block's connection has asked for (askedEnd(d), 0 when
// none): it begins at the middle or where that range ends, whichever is later, and a block whose
// asked range reaches within five receive buffers of its end is not split.
BlockChoice ChooseBlock(const BlockList& blocks, int k, int64_t bufferSize, int64_t fileSize,
                        const std::function<bool(int)>& idle,
                        const std::function<int64_t(int)>& askedEnd = nullptr);

// The downloaded total: size minus the bytes still missing in all blocks; 0 while no block exists
// (nothing has been fetched then, whatever the size says).
int64_t JobTotal(int64_t size, const BlockList& blocks);

// Why a recorded block cannot be true.
enum class BlockFault {
  kUnreadable,      // a value is missing or not a whole number
  kNegative,        // a negative begin, end or count
  kBeginsAfterEnd,  // its begin lies after its end
  kPastFileEnd,     // it reaches past the file's end
  kCountTooLarge,   // it counts more bytes than it holds
  kOverlaps,        // it shares bytes still to fetch with another block
};
struct UntrustedBlock {
  int k;
  BlockFault fault;
};
struct BlockCheck {
  std::vector<UntrustedBlock> untrusted;  // by block, the first fault found
  bool startOver = false;                 // every block was reset: the whole file is fetched
};

// Checks the recorded blocks of a file of size bytes (unreadable[k]: a value of block k is missing
// or not a number) and makes them safe to resume. A block whose range is usable but whose count
// cannot be true (negative, more than it holds, past the file's end, sharing bytes with another
// block that is not finished either) counts nothing and is fetched again from its begin; it is cut
// to the file's end, and such blocks that overlap are made adjacent, so that together they still
// cover what they covered. A finished block may lie under others (a zip repair's). A block whose
// range cannot be used (unreadable, negative, beginning after its end) leaves no telling which
// bytes are missing: every block starts over, block 0 holding the whole file.
BlockCheck CheckBlocks(BlockList& blocks, const std::array<bool, kBlocksPerJob>& unreadable,
                       int64_t size);
// The blocks of a job that starts over: block 0 the whole file, every other recorded block empty
// at the file's end.
void StartBlocksOver(BlockList& blocks, int64_t size);

// The blocks of a partial file that holds only its first length bytes: what a block counts
// beyond that length is counted as missing again. Returns the blocks that changed.
std::vector<int> TrimBlocksToLength(BlockList& blocks, int64_t length);

}  // namespace halvoreen
