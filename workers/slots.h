#pragma once
// The runtime table of five job slots with ten connection slots each. A connection is addressed
// by its connection index p = 10 * job slot + connection number (0 to 49). Flags are polled by
// the workers and set by the event loop; see each field.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "workers/halt.h"

namespace halvoreen {

class CurlShare;

inline constexpr int kJobSlots = 5;
inline constexpr int kConnsPerJob = 10;
inline constexpr int kConnSlots = kJobSlots * kConnsPerJob;

// Lets another thread cut a connection's blocked transfer at once (stop, shutdown).
class TransferCanceller {
 public:
  virtual ~TransferCanceller() = default;
  virtual void Cancel() = 0;
};

struct ConnSlot {
  std::atomic<bool> ConnStop{false};
  std::atomic<bool> ConnCancelWait{false};
  std::atomic<bool> ConnRestart{false};
  std::atomic<bool> ConnIdle{true};
  std::atomic<bool> ConnFinished{true};
  std::atomic<bool> ConnHasBlock{true};
  std::atomic<bool> ConnJobComplete{false};
  std::atomic<bool> ConnProbing{false};
  std::atomic<bool> ConnSizeListing{false};
  std::atomic<int64_t> ConnReplySize{0};
  std::atomic<bool> ConnFileReady{false};
  std::atomic<bool> ConnClosed{false};
  std::atomic<char> ConnReady{'F'};
  std::atomic<int64_t> ConnStart{0};
  std::atomic<int64_t> ConnEnd{0};  // lowered by splitters under JobLock
  // The end of the range the connection's request asked for (0: none): a split never cuts into
  // it, so that the request ends where its data ends and the connection stays usable. Under
  // JobLock.
  std::atomic<int64_t> ConnAskedEnd{0};
  std::atomic<int64_t> ConnFilePos{0};
  int ConnZeroCount = 0;         // the connection's own worker only
  std::vector<char> ConnBuffer;  // the connection's own worker only
  // Since the start of the run: bytes this connection wrote to the partial file.
  std::atomic<int64_t> ConnWritten{0};
  // Attempts in a row that failed without writing a byte, and the reason of the last one; the
  // next worker of the connection pauses before its first request while ConnPause is set.
  std::atomic<int> ConnFailures{0};
  std::atomic<HaltReason> ConnLastFailure{HaltReason::kNone};
  std::atomic<bool> ConnPause{false};
  // Failures in a row that may heal (they grow the pause and leave ConnFailures alone), the
  // pause in seconds of the job's delay that the next attempt waits, and the server's last
  // Retry-After in seconds (-1: none).
  std::atomic<int> ConnHealing{0};
  std::atomic<int> ConnPauseSeconds{0};
  std::atomic<int> ConnRetryAfter{-1};
  // Redirects followed in a row by the connection's workers.
  std::atomic<int> ConnRedirects{0};
  // The number of the connection's current worker: a worker that finds another number here
  // has been replaced.
  std::atomic<uint64_t> ConnWorker{0};
  // Clears the counters above at the start of a run.
  void ResetRunCounters();

  // The live transfer of this connection, if any.
  void SetCanceller(std::shared_ptr<TransferCanceller> c);
  void CancelTransfer();

 private:
  std::mutex cancellerMutex_;
  std::shared_ptr<TransferCanceller> canceller_;
};

// The open partial file of a job slot, shared by all its connections. The descriptor is closed
// here and nowhere else: when it is replaced, closed, or the slot goes away.
class PartialFileHandle {
 public:
  PartialFileHandle() = default;
  PartialFileHandle(const PartialFileHandle&) = delete;
  PartialFileHandle& operator=(const PartialFileHandle&) = delete;
  ~PartialFileHandle() { Close(); }

  int fd() const { return fd_.load(); }
  // Takes ownership of fd (-1: none), closing the descriptor held before.
  void Reset(int fd);
  void Close() { Reset(-1); }
  // Puts the data written so far on the disk (fdatasync); true without a file. Any thread; a
  // close waits for a sync that runs.
  bool Sync();

 private:
  std::mutex mutex_;  // a sync and a close do not overlap
  std::atomic<int> fd_{-1};
};

struct JobSlot {
  std::atomic<bool> SlotBusy{false};
  std::atomic<int64_t> SlotFileSize{0};
  PartialFileHandle SlotFile;
  std::atomic<bool> SlotDateListing{false};
  // The server ignores ranges or names no length: connection 0 fetches the file alone, from
  // its first byte at every attempt. Cleared when the run starts.
  std::atomic<bool> SlotOneStream{false};
  // Set by the first end-of-job handling of a run, so that it takes effect once.
  std::atomic<bool> EndHandled{false};
  // When a connection of the job last wrote received bytes, or the run started (steady clock,
  // milliseconds): failures that may heal are retried until this is too long ago.
  std::atomic<int64_t> LastByteMs{0};
  // Every block is complete and the file waits for its checksum to be verified before the job
  // is called finished; cleared when the run starts.
  std::atomic<bool> SlotAwaitsChecksum{false};
  // The first halt of the run (kNone until a connection halts); cleared when the run starts.
  std::atomic<HaltReason> FirstHalt{HaltReason::kNone};
  // Keeps reason unless an earlier halt of this run is kept already.
  void RecordHalt(HaltReason reason);
  // Workers of the run whose termination handler has not run yet (a worker handed over to a
  // replacement counts until its thread ends). The slot is released only when none is left, so
  // that no late handler of a run can touch the next job in the slot.
  std::atomic<int> LiveWorkers{0};
  // How the run ended, kept by the end-of-job handling until the slot is released.
  struct EndNote {
    std::string job;
    int state = 0;
    HaltReason reason = HaltReason::kNone;
    bool allStopped = false;
    bool conn0Stopped = false;
    int p = 0;
    bool oneStream = false;  // the server sent the file in one stream, without ranges
  };
  void KeepEnd(EndNote note);
  std::optional<EndNote> TakeEnd();
  // Guards block assignment and buffer flushes of all connections of the job.
  std::mutex JobLock;
  // The DNS cache and TLS sessions the slot's connections share (made by the first connection
  // that needs it, kept for the slot's later jobs).
  std::shared_ptr<CurlShare> Share(const std::function<std::shared_ptr<CurlShare>()>& make);
  // Connection 0 made the partial file ready, or released the connections that wait for it:
  // they go on at once instead of at their next look.
  void NotifyReady();
  // Waits for ready() to hold, at most for most (the flags that release a waiting connection are
  // also set where no notification follows).
  void WaitReady(const std::function<bool()>& ready, std::chrono::milliseconds most);
  // Speed values of the job list (event loop only).
  int64_t SpeedTick = 0;
  int64_t SpeedBytes = 0;
  std::array<ConnSlot, kConnsPerJob> conns;

  std::string SlotJob() const;
  void SetSlotJob(std::string jobKey);

 private:
  mutable std::mutex jobMutex_;
  std::string slotJob_;
  std::mutex readyMutex_;
  std::condition_variable readyChanged_;
  std::mutex shareMutex_;
  std::shared_ptr<CurlShare> share_;
  std::optional<EndNote> end_;
};

class SlotTable {
 public:
  JobSlot& job(int s) { return jobs_[s]; }
  ConnSlot& conn(int p) { return jobs_[p / kConnsPerJob].conns[p % kConnsPerJob]; }
  JobSlot& jobOf(int p) { return jobs_[p / kConnsPerJob]; }
  // The slot running jobKey, or -1.
  int SlotOfJob(const std::string& jobKey) const;

 private:
  std::array<JobSlot, kJobSlots> jobs_;
};

}  // namespace halvoreen
