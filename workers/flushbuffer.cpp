#include "workers/flushbuffer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "control/engine.h"
#include "store/numbers.h"
#include "workers/blocks.h"

namespace halvoreen {
namespace {

bool WriteAt(int fd, const char* data, int64_t n, int64_t offset) {
  while (n > 0) {
    ssize_t w = pwrite(fd, data, static_cast<size_t>(n), offset);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    data += w;
    n -= w;
    offset += w;
  }
  return true;
}

}  // namespace

void FlushBuffer(Engine& e, int p, bool http, int64_t announcedLength, bool firstOfTransfer) {
  if (e.StopAll()) return;
  if (http && announcedLength <= 0) return;
  JobSlot& slot = e.slots().jobOf(p);
  ConnSlot& me = e.slots().conn(p);
  const int k = p % kConnsPerJob;
  auto close = [&] { me.ConnClosed = true; };
  if (me.ConnStop) {
    if (!me.ConnClosed) close();
    return;
  }
  if (me.ConnClosed) return;
  const std::string job = slot.SlotJob();
  std::vector<char>& buf = me.ConnBuffer;
  std::lock_guard lock(slot.JobLock);
  try {
    const bool zeroStart = buf.size() >= 1024 &&
                           std::all_of(buf.begin(), buf.begin() + 1024, [](char c) { return c == 0; });
    if (firstOfTransfer && zeroStart && me.ConnZeroCount <= 1) {
      ++me.ConnZeroCount;
      close();
      buf.clear();
      return;
    }
    if (me.ConnZeroCount > 1 && !buf.empty()) me.ConnZeroCount = 0;
    const int64_t d = me.ConnFilePos;
    const int64_t end = me.ConnEnd;
    const bool reachesEnd = d + static_cast<int64_t>(buf.size()) >= end;
    const int64_t want = reachesEnd ? std::max<int64_t>(end - d, 0) : static_cast<int64_t>(buf.size());
    int64_t written = 0;
    if (want > 0 && WriteAt(slot.SlotFile, buf.data(), want, d)) written = want;
    else if (want > 0) me.ConnRestart = true;
    me.ConnFilePos = reachesEnd ? end : d + written;
    const int64_t total = JobTotal(e, job);
    e.store().WriteJobValue(job, "currsize", std::to_string(total));
    const std::string key = "currsize" + std::to_string(k);
    const int64_t cs = IntegerOr(e.store().ReadJobValue(job, key, "0"), 0);
    e.store().WriteJobValue(job, key, std::to_string(cs + written));
    e.JobProgress(reachesEnd ? 'E' : 'B', job, d, written, p);
    if (reachesEnd) close();
  } catch (...) {
    me.ConnRestart = true;
  }
  buf.clear();
}

}  // namespace halvoreen
