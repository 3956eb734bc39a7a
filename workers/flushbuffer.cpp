/*
 * Writes one connection's buffered bytes into the job's partial file at the connection's file
 * position, clipped at the block's end. It then advances the connection's position, the record's
 * block count and the job's current size, and reports progress. Past the stop and closed checks
 * the buffer is emptied on every path. Any exception marks the connection for restart instead of
 * propagating.
 */
#include "workers/flushbuffer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "store/jobrecord.h"
#include "store/writeall.h"
#include "workers/blocks.h"
#include "workers/slots.h"
#include "workers/workerhost.h"

namespace halvoreen {

void FlushBuffer(WorkerHost& host, int p, bool firstOfTransfer) {
  if (host.StopAll()) return;
  JobSlot& slot = host.slots().jobOf(p);
  ConnSlot& me = host.slots().conn(p);
  const int k = p % kConnsPerJob;
  auto close = [&] { me.ConnClosed = true; };
  if (me.ConnStop) {
    if (!me.ConnClosed) close();
    return;
  }
  if (me.ConnClosed) return;
  JobRecord rec(host.store(), slot.SlotJob());
  std::vector<char>& buf = me.ConnBuffer;
  std::lock_guard lock(slot.JobLock);
  try {
    const bool zeroStart = buf.size() >= 1024 && std::all_of(buf.begin(), buf.begin() + 1024,
                                                             [](char c) { return c == 0; });
    // A first buffer that opens with 1024 zero bytes closes the transfer, and this happens at most
    // twice in a row: ConnZeroCount counts the refusals. At 2 the next such buffer is accepted and
    // the count resets.
    if (firstOfTransfer && zeroStart && me.ConnZeroCount <= 1) {
      ++me.ConnZeroCount;
      close();
      buf.clear();
      return;
    }
    if (me.ConnZeroCount > 1 && !buf.empty()) me.ConnZeroCount = 0;
    const int64_t d = me.ConnFilePos;
    const int64_t end = me.ConnEnd;
    // Example: position 900, end 1000 and 300 buffered bytes give reachesEnd, so only 100 bytes
    // are written and the position is set to 1000 even if the write failed.
    const bool reachesEnd = d + static_cast<int64_t>(buf.size()) >= end;
    const int64_t want =
        reachesEnd ? std::max<int64_t>(end - d, 0) : static_cast<int64_t>(buf.size());
    int64_t written = 0;
    if (want > 0 &&
        WriteAllAt(slot.SlotFile.fd(), std::string_view(buf.data(), static_cast<size_t>(want)), d))
      written = want;
    else if (want > 0)
      HaltJobOnWriteError(host, p, errno);
    me.ConnFilePos = reachesEnd ? end : d + written;
    me.ConnWritten += written;
    // The block's own count first: the job's total is taken from the blocks.
    rec.SetBlockDone(k, rec.BlockDone(k) + written);
    rec.SetCurrSize(JobTotal(host, rec.key()));
    host.JobProgress(reachesEnd ? 'E' : 'B', rec.key(), d, written, p);
    if (reachesEnd) close();
  } catch (...) {
    me.ConnRestart = true;
  }
  buf.clear();
}

}  // namespace halvoreen
