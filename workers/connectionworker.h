#pragma once
// What every connection worker shares: its own thread at lower priority, the loop of
// iterations, the wait for connection 0, the end of each iteration, the timed wait, logging, and
// the termination handler that runs on the event loop once the thread has ended. The HTTP and
// FTP workers add the transfer itself.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "workers/blocks.h"
#include "workers/halt.h"
#include "workers/remoteversion.h"
#include "workers/slots.h"
#include "workers/workerhost.h"
#include "workers/workerparams.h"

namespace halvoreen {

class ConnectionWorker : public WorkerHooks, public std::enable_shared_from_this<ConnectionWorker> {
 public:
  ConnectionWorker(WorkerHost& host, WorkerParams params);
  ~ConnectionWorker() override = default;

 protected:
  // Runs worker on its own thread at once. False when the thread could not be started.
  static bool Launch(WorkerHost& host, const std::shared_ptr<ConnectionWorker>& worker);

  // One iteration's work once connection 0 has the partial file ready (for k > 0): learn the
  // size, prepare the file (connection 0), take a block and fetch it.
  virtual void Transfer() = 0;
  // The network object that a stop cuts from another thread.
  virtual std::shared_ptr<TransferCanceller> Canceller() = 0;

  // Sleeps a retry delay of so many seconds (as long as the host says it lasts), or less when
  // the connection is stopped (logging that). False when stopped.
  bool WaitDelay(int seconds);
  void Log(const std::string& level, const std::string& text);
  // A halt of connection 0 releases the job's connections that wait for the partial file.
  void CancelWaitingConnections();
  // The connection halts: the reason is kept as the run's (unless one is kept already) and
  // logged, the connection stops without a retry delay and goes idle, and a halt of connection 0
  // releases the connections that wait for it (idleAll: and marks all ten idle).
  void Halt(HaltReason reason, bool idleAll = false);
  // Connection 0 prepares the partial file (PreparePartialFile); when it cannot be made the job
  // halts with a file error. False when the transfer cannot go on.
  bool PrepareFile(int64_t size, const std::string& fileDate, bool markReady = true);
  // Checks the size the server states against the job's stored size. On a missing size or a
  // changed file the connection ends idle, and connection 0 halts the job; false then.
  bool AcceptRemoteSize(int64_t size);
  // The version of the remote file that a reply or an MDTM named (now, empty when none) against
  // the job's kept one: the first version a job meets is kept; when check says it is another
  // one, the whole job halts with kRemoteChanged (logged) and false is returned. Connections
  // with a mirror of their own are not checked.
  bool AcceptRemoteVersion(const std::string& now,
                           const std::function<VersionCheck(std::string_view kept)>& check);
  // The job's kept version for the requests of this connection; empty when none applies.
  std::string KeptRemoteVersion();
  // The connection fetches the job's own address (not a mirror of its own).
  bool fetchesJobAddress() const;
  ConnSlot& me();
  JobSlot& slot();

  // A failed attempt of this worker: the connection restarts (unless noRestart) after a pause.
  // A failure that may heal (MayHeal) pauses RetryPauseSeconds, says so in the log and the row,
  // and ends the connection only once no connection of the job has received a byte for the
  // job's RetryFor; any other failure pauses the job's Delay, and the tenth in a row without a
  // byte written ends the connection (also for one that may heal when answered: the server's
  // own answer, not the network, made the attempt fail). True when the connection has ended.
  bool Failed(HaltReason reason, bool noRestart = false, bool answered = false);
  // The pause in seconds that the last Failed chose (0 once the connection is stopped).
  int PauseSeconds();
  // Waits the pause that the last Failed chose (WaitDelay).
  void WaitForRetry();

  // Bytes of the received buffer are flushed when this many have gathered.
  size_t FlushBytes() const;
  // True when the received bytes are due for a flush: FlushBytes() of them, or the first of them
  // arrived kFlushDelay ago (so that a slow link shows progress and a cut transfer loses little).
  bool FlushDue();
  // Writes the received bytes (FlushBuffer) and restarts the flush timer.
  void Flush();
  // The transfer loops' stop test, run at least every 100 ms while they wait: while a body is
  // being received, bytes that have waited kFlushDelay are written even when no more arrive
  // (a link that delivers a lump a second still shows progress within the delay).
  bool StopAskedAfterDueFlush(bool receiving);
  // Waits until the job's limit lets n more received bytes through (at once without a limit).
  // False when the connection was stopped meanwhile.
  bool Throttle(size_t n);

  WorkerHost& host_;
  WorkerParams w_;
  const int p_;
  const int k_;
  // The next flush is the first of its transfer (the all-zero refusal looks at that one only).
  bool firstFlushPending_ = false;

  // Failures in a row without a byte written after which a connection gives up.
  static constexpr int kFailureLimit = 10;
  static constexpr std::chrono::milliseconds kFlushDelay{200};
  static constexpr size_t kMinFlushBytes = 128 * 1024;

 private:
  void Run();
  void RunLoop();
  // Returns true when the worker must end at once (replaced, or cancelled while waiting).
  bool Iteration();
  // A value of the connection that would be sent holds a line break: the reason is logged and
  // the connection halts without sending anything (true then).
  bool RefuseLineBreak();
  // The connection could not be given a fresh worker: it ends as if it had no replacement.
  void EndUnreplaced();
  bool replaced_ = false;
  // The next WaitDelay follows a failure that may heal: it is spread.
  bool spreadNext_ = false;
  std::minstd_rand random_{std::random_device{}()};
  uint64_t number_ = 0;  // this worker's ConnWorker number
  std::optional<std::chrono::steady_clock::time_point> firstUnflushed_;
};

}  // namespace halvoreen
