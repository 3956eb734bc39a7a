#pragma once
// What a connection worker needs of the program that runs it: the job store, the slot table and
// the shutdown flag, and the notifications a worker sends. The engine implements it; workers
// reach nothing else above them. Calls may come from any thread unless stated.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "workers/halt.h"

namespace halvoreen {

class JobStore;
class SlotTable;

class WorkerHost {
 public:
  virtual ~WorkerHost() = default;

  virtual JobStore& store() = 0;
  virtual SlotTable& slots() = 0;
  // Set once at shutdown: every handler and notification returns at once.
  virtual const std::atomic<bool>& StopAll() const = 0;

  // A log entry of connection p (passwords are masked by the host).
  virtual void Log(std::string_view level, const std::string& jobKey, int p, std::string text) = 0;
  // A progress notification: kind "B" (bytes written), "E" (end of a block or iteration) or "F"
  // (the job's last connection finished).
  virtual void JobProgress(char kind, const std::string& jobKey, int64_t offset, int64_t count,
                           int p) = 0;
  // The file's size became known on the job's first run.
  virtual void ShowJobSize(const std::string& jobKey, int64_t size) = 0;
  // The job's server ignores ranges: connection 0 fetches the whole file alone (the row says so).
  virtual void OneStreamStarted(const std::string& jobKey) = 0;
  // The complete file's checksum is being verified: so much of it (0..100) is read.
  virtual void ShowVerifying(const std::string& jobKey, int percent) = 0;
  // The partial file was created: the block map starts afresh.
  virtual void BlockMapNew(const std::string& jobKey) = 0;
  // A fresh worker for connection p of a running job (restart); false when none could start.
  virtual bool SpawnWorker(int p, const std::string& jobKey, bool useRedirect = true) = 0;
  // The job's state; a final state (0 or 4) ends the run, with the run's first halt.
  virtual void SetJobState(const std::string& jobKey, int state,
                           HaltReason reason = HaltReason::kNone) = 0;
  virtual void RefreshCommands(const std::string& jobKey) = 0;
  // Connection p waits so many seconds before it tries again after a failure that may heal (the
  // row says so until data arrives again).
  virtual void RetryWaiting(const std::string& jobKey, int p, int seconds) = 0;
  // Writes the job file at once (the open partial files synced first), so that what the store
  // says now survives a crash; false when it could not be written (the host reports it).
  virtual bool WriteJobFileNow() = 0;

  // Runs task on the event loop after delay (termination handlers, the end of a job).
  virtual void PostTask(std::function<void()> task,
                        std::chrono::milliseconds delay = std::chrono::milliseconds(0)) = 0;
  virtual bool InLoopThread() const = 0;
  // How long a connection waits for a retry delay of so many seconds (the job's Delay).
  virtual std::chrono::milliseconds RetryDelay(int seconds) const = 0;
  // Worker threads say when they start and when they are gone; the host waits for them at exit.
  virtual void WorkerThreadStarted() = 0;
  virtual void WorkerThreadEnded(int p, bool replaced) = 0;
};

}  // namespace halvoreen
