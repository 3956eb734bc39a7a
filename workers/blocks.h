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
// on the first run, opens it. False when the file could not be made (the caller restarts).
bool PreparePartialFile(WorkerHost& host, int p, int64_t size, const std::string& fileDate);
// After every transfer attempt. Returns false when the worker must leave its loop (stopped or
// replaced by a fresh worker).
bool EndIteration(WorkerHost& host, int p, bool fromLoop, WorkerHooks& hooks);
void JobEndCheck(WorkerHost& host, int p, WorkerHooks& hooks);

// The partial file of a target.
inline std::string PartialPath(const std::string& localFile) { return localFile + ".qvd"; }
// The longest file name, in bytes, that leaves room for the partial file's ".qvd" within the
// 255 bytes file systems allow.
inline constexpr size_t kMaxFileNameBytes = 251;
// A server file name reduced to a plain name (no "/" or "\", not "." or "..", no controls),
// shortened to kMaxFileNameBytes.
std::string SafeFileName(const std::string& name);
// name cut to maxBytes, keeping its extension.
std::string ShortenedFileName(const std::string& name, size_t maxBytes);
std::string PercentDecode(const std::string& text);

}  // namespace halvoreen
