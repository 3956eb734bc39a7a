#pragma once
// Block bookkeeping of a running job: assignment of blocks to connections under JobLock, the
// partial file, the end of a worker's iteration and the end of a job.

#include <cstddef>
#include <cstdint>
#include <string>

namespace halvoreen {

class WorkerHost;

// What the block routines need from the worker that calls them.
class WorkerHooks {
 public:
  virtual ~WorkerHooks() = default;
  // Replaces the connection's network objects by fresh ones (no proxy, no settings).
  virtual void ResetNetwork() = 0;
  // 4 once the job completed, else 0.
  int jobState = 0;
};

// The job's downloaded total from its block keys (see JobTotal in blocklayout.h).
int64_t JobTotal(WorkerHost& host, const std::string& jobKey);

// Takes JobLock and gives connection p a block (continue, take over, split, or block 0 of a new
// job); sets ConnStart, ConnEnd, ConnHasBlock and ConnFilePos.
void AssignBlock(WorkerHost& host, int p, int64_t bufferSize);
// Connection 0, once per run: names the file if needed, creates and allocates the partial file
// on the first run (after checking the free space), opens and checks it on later runs. False
// when the file could not be made or opened (logged with its reason: the caller halts the job),
// or when a stop came during the allocation.
// markReady false: the caller says when the waiting connections may go on (MarkFileReady).
bool PreparePartialFile(WorkerHost& host, int p, int64_t size, const std::string& fileDate,
                        bool markReady = true);
// Connection p's partial file is ready: the connections that wait for it go on.
void MarkFileReady(WorkerHost& host, int p);
// A write into the partial file failed with error: the job halts with the reason in its log,
// every connection of it stops.
void HaltJobOnWriteError(WorkerHost& host, int p, int error);
// Connection p's job stops as a whole: every connection of it stops, the transfers of the others
// are cut, and the blocks keep their counts.
void StopJobConnections(WorkerHost& host, int p);
// After every transfer attempt. Returns false when the worker must leave its loop (stopped or
// replaced by a fresh worker).
bool EndIteration(WorkerHost& host, int p, bool fromLoop, WorkerHooks& hooks);
// The end of a job: once all its connections have finished, the partial file is synced, closed
// and (complete) renamed; the slot is released by ReleaseEndedSlot.
void JobEndCheck(WorkerHost& host, int p, WorkerHooks& hooks);
// The rest of JobEndCheck, once the job's end is known: done, the partial file is synced, the
// job file written and the file renamed; else it is synced and closed. The end is kept for
// ReleaseEndedSlot (run here on the event loop).
void EndJob(WorkerHost& host, int p, bool done, bool allStopped);
// Event loop: the termination handler of connection p's worker has run.
void WorkerEnded(WorkerHost& host, int p);
// Event loop: once the job in slot s has ended and no termination handler of its run is left,
// the slot is freed and the job's final state set.
void ReleaseEndedSlot(WorkerHost& host, int s);

// The partial file of a target.
inline std::string PartialPath(const std::string& localFile) { return localFile + ".qvd"; }

}  // namespace halvoreen
