#include "workers/connectionworker.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <thread>
#include <utility>

#include "store/inidocument.h"
#include "store/jobrecord.h"
#include "store/jobstore.h"
#include "store/numbers.h"
#include "store/textforms.h"
#include "store/translation.h"
#include "workers/flushbuffer.h"
#include "workers/healing.h"

namespace halvoreen {

ConnectionWorker::ConnectionWorker(WorkerHost& host, WorkerParams params)
    : host_(host), w_(std::move(params)), p_(w_.p), k_(w_.p % kConnsPerJob) {}

bool ConnectionWorker::Launch(WorkerHost& host, const std::shared_ptr<ConnectionWorker>& worker) {
  ConnSlot& c = host.slots().conn(worker->p_);
  const uint64_t previous = c.ConnWorker.load();
  worker->number_ = previous + 1;
  c.ConnWorker = worker->number_;
  host.WorkerThreadStarted();
  std::atomic<int>& liveInSlot = host.slots().jobOf(worker->p_).LiveWorkers;
  liveInSlot.fetch_add(1);
  try {
    std::thread([worker] { worker->Run(); }).detach();
  } catch (...) {
    liveInSlot.fetch_sub(1);
    // The worker that asked for this one is still the connection's.
    c.ConnWorker = previous;
    host.WorkerThreadEnded(worker->p_, true);
    return false;
  }
  return true;
}

ConnSlot& ConnectionWorker::me() { return host_.slots().conn(p_); }
JobSlot& ConnectionWorker::slot() { return host_.slots().jobOf(p_); }

void ConnectionWorker::Log(const std::string& level, const std::string& text) {
  host_.Log(level, w_.jobKey, p_, text);
}

bool ConnectionWorker::WaitDelay(int seconds) {
  auto length = host_.RetryDelay(seconds);
  // After a failure that may heal, connections that failed together return apart.
  if (std::exchange(spreadNext_, false))
    length = SpreadPause(length, std::uniform_real_distribution<double>(0.0, 1.0)(random_));
  const auto until = std::chrono::steady_clock::now() + length;
  while (std::chrono::steady_clock::now() < until) {
    if (me().ConnStop) {
      Log("Info", T("Stop") + " " + T("Wait"));
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

void ConnectionWorker::CancelWaitingConnections() {
  if (k_ != 0) return;
  const int split = IntOr(JobRecordView(host_.store(), w_.jobKey).Text(jobkey::kSplit, "0"), 0);
  for (int i = 0; i < std::min(split, kConnsPerJob); ++i) slot().conns[i].ConnCancelWait = true;
  slot().NotifyReady();
}

void ConnectionWorker::Halt(HaltReason reason, bool idleAll) {
  ConnSlot& c = me();
  slot().RecordHalt(reason);
  c.ConnStop = true;
  Log("Info", T(HaltText(reason)));
  w_.delay = 0;
  if (k_ == 0) {
    if (idleAll)
      for (auto& other : slot().conns) other.ConnIdle = true;
    CancelWaitingConnections();
  }
  c.ConnIdle = true;
}

bool ConnectionWorker::PrepareFile(int64_t size, const std::string& fileDate, bool markReady) {
  if (PreparePartialFile(host_, p_, size, fileDate, markReady)) return true;
  if (!me().ConnStop && !host_.StopAll()) Halt(HaltReason::kFileError, true);
  return false;
}

bool ConnectionWorker::AcceptRemoteSize(int64_t size) {
  const std::string stored = JobRecordView(host_.store(), w_.jobKey).Text(jobkey::kSize, "nosize");
  HaltReason reason = HaltReason::kNone;
  if (size <= 0)
    reason = HaltReason::kFileNotFound;
  else if (stored != "nosize" && stored != std::to_string(size))
    reason = HaltReason::kRemoteChanged;
  if (reason == HaltReason::kNone) return true;
  if (k_ == 0) Halt(reason);
  me().ConnIdle = true;
  return false;
}

bool ConnectionWorker::fetchesJobAddress() const {
  return JobRecordView(host_.store(), w_.jobKey).Text(ConnKey(jobkey::kUrl, k_)) == w_.jobUrl;
}

std::string ConnectionWorker::KeptRemoteVersion() {
  if (!fetchesJobAddress()) return {};
  return JobRecordView(host_.store(), w_.jobKey).Text(jobkey::kRemoteVersion);
}

bool ConnectionWorker::AcceptRemoteVersion(
    const std::string& now, const std::function<VersionCheck(std::string_view kept)>& check) {
  if (!fetchesJobAddress()) return true;
  std::string kept;
  {
    // One version per job, also when connections learn it at the same moment.
    std::lock_guard lock(slot().JobLock);
    JobRecord rec(host_.store(), w_.jobKey);
    kept = rec.Text(jobkey::kRemoteVersion);
    if (kept.empty()) {
      if (!now.empty()) rec.SetText(jobkey::kRemoteVersion, now);
      return true;
    }
  }
  if (check(kept) != VersionCheck::kChanged) return true;
  Log("Error", T("The file on the server is another version than the one the download began with") +
                   ": " + kept + " -> " + (now.empty() ? T("no version named") : now));
  // Whatever any connection fetched from now on would mix two versions in one file.
  Halt(HaltReason::kRemoteChanged);
  StopJobConnections(host_, p_);
  return false;
}

bool ConnectionWorker::Failed(HaltReason reason, bool noRestart, bool answered) {
  ConnSlot& c = me();
  if (c.ConnStop || host_.StopAll()) return true;
  c.ConnLastFailure = reason;
  const int retryAfter = c.ConnRetryAfter.exchange(-1);
  if (w_.retryFor > 0 && !answered && MayHeal(reason)) {
    // A server that is down or a network that is gone comes back: such failures are waited out
    // with a growing pause for as long as the job has received nothing for less than RetryFor.
    const auto silent = std::chrono::milliseconds(SteadyMs() - slot().LastByteMs.load());
    if (silent < host_.RetryDelay(w_.retryFor)) {
      const int pause =
          RetryPauseSeconds(w_.delay, c.ConnHealing.fetch_add(1),
                            retryAfter >= 0 ? std::optional<int>(retryAfter) : std::nullopt);
      c.ConnPauseSeconds = pause;
      spreadNext_ = true;
      Log("Warning", FormatMessage(T("Retrying in %d s"), "", pause) + ": " + T(HaltText(reason)));
      host_.RetryWaiting(w_.jobKey, p_, pause);
      if (!noRestart) {
        c.ConnRestart = true;
        c.ConnPause = true;
      }
      return false;
    }
    Log("Error", FormatMessage(T("Nothing was received for %d seconds, the connection ends"), "",
                               w_.retryFor));
    c.ConnRestart = false;
    Halt(reason);
    return true;
  }
  c.ConnPauseSeconds = w_.delay;
  if (c.ConnFailures.fetch_add(1) + 1 < kFailureLimit) {
    if (!noRestart) {
      c.ConnRestart = true;
      c.ConnPause = true;
    }
    return false;
  }
  Log("Error",
      FormatMessage(T("%d attempts in a row failed, the connection ends"), "", kFailureLimit));
  c.ConnRestart = false;
  Halt(reason);
  return true;
}

int ConnectionWorker::PauseSeconds() { return me().ConnStop ? 0 : me().ConnPauseSeconds.load(); }

void ConnectionWorker::WaitForRetry() {
  const int seconds = PauseSeconds();
  if (!spreadNext_) Log("Info", FormatMessage(T("Wait %d seconds for next retry"), "", seconds));
  WaitDelay(seconds);
}

size_t ConnectionWorker::FlushBytes() const {
  // A flush costs a write and a job record update: at full speed, flushing every Buffer bytes
  // would double the CPU time per byte. The time rule keeps slow links current.
  return std::max(kMinFlushBytes, static_cast<size_t>(std::max(w_.buffer, 1)));
}

bool ConnectionWorker::FlushDue() {
  const std::vector<char>& buf = me().ConnBuffer;
  if (buf.empty()) return false;
  if (buf.size() >= FlushBytes()) return true;
  const auto now = std::chrono::steady_clock::now();
  if (!firstUnflushed_) {
    firstUnflushed_ = now;
    return false;
  }
  return now - *firstUnflushed_ >= kFlushDelay;
}

void ConnectionWorker::Flush() {
  // The all-zero refusal needs a full kilobyte to look at; a smaller first flush leaves it to
  // the next one.
  const bool decides = me().ConnBuffer.size() >= 1024;
  const int64_t writtenBefore = me().ConnWritten;
  FlushBuffer(host_, p_, firstFlushPending_);
  if (decides) firstFlushPending_ = false;
  if (me().ConnWritten > writtenBefore) slot().LastByteMs = SteadyMs();
  firstUnflushed_.reset();
}

bool ConnectionWorker::StopAskedAfterDueFlush(bool receiving) {
  ConnSlot& c = me();
  const bool stop = c.ConnStop.load() || host_.StopAll().load();
  if (receiving && !stop && !c.ConnClosed && FlushDue()) Flush();
  return stop;
}

bool ConnectionWorker::Iteration() {
  ConnSlot& c = me();
  c.ConnFinished = false;
  if (!c.ConnStop) {
    c.ConnHasBlock = false;
    c.ConnClosed = false;
    if (k_ > 0) {
      ConnSlot& first = slot().conns[0];
      while (first.ConnReady == 'F') {
        // Connection 0 releases the others when it halts; one that ended before this worker
        // began to wait (or before its start cleared the release) releases them as well.
        if (c.ConnCancelWait || first.ConnStop || first.ConnFinished) {
          c.ConnCancelWait = false;
          ResetNetwork();
          c.ConnIdle = true;
          JobEndCheck(host_, p_, *this);
          return true;
        }
        slot().WaitReady(
            [&] {
              return first.ConnReady != 'F' || c.ConnCancelWait || first.ConnStop ||
                     first.ConnFinished;
            },
            std::chrono::milliseconds(20));
      }
    }
    if (RefuseLineBreak()) {
      c.ConnHasBlock = false;
      return false;
    }
    const int64_t writtenBefore = c.ConnWritten;
    try {
      Transfer();
    } catch (const std::exception& error) {
      // Whatever a transfer throws ends this attempt as a failure, never the program.
      Log("Error", T("Error") + ": " + error.what());
      Failed(HaltReason::kConnectionLost);
    }
    if (c.ConnWritten > writtenBefore) {
      c.ConnFailures = 0;
      c.ConnHealing = 0;
      c.ConnPause = false;
    }
  }
  if (c.ConnStop) {
    c.ConnHasBlock = false;
    return false;
  }
  if (!EndIteration(host_, p_, true, *this)) {
    replaced_ = !c.ConnStop && c.ConnWorker != number_;
    if (!replaced_ && !c.ConnStop) EndUnreplaced();
    return true;
  }
  JobEndCheck(host_, p_, *this);
  return false;
}

bool ConnectionWorker::Throttle(size_t n) {
  if (!w_.jobLimit && !w_.programLimit) return true;
  return WaitForTokens({w_.jobLimit.get(), w_.programLimit.get()}, static_cast<int64_t>(n),
                       [this] { return me().ConnStop || host_.StopAll(); });
}

bool ConnectionWorker::RefuseLineBreak() {
  const std::string_view value = ValueHoldingLineBreak(w_);
  if (value.empty()) return false;
  Log("Error",
      FormatMessage(T("A line break or NUL character in the %s; nothing is sent"), T(value), 0));
  Halt(HaltReason::kLineBreak, true);
  return true;
}

void ConnectionWorker::EndUnreplaced() {
  ConnSlot& c = me();
  HaltReason reason = c.ConnLastFailure;
  if (reason == HaltReason::kNone) reason = HaltReason::kConnectionLost;
  slot().RecordHalt(reason);
  Log("Error", T("No new connection could be started"));
  c.ConnHasBlock = false;
  c.ConnIdle = true;
  CancelWaitingConnections();
}

void ConnectionWorker::Run() {
  // Workers run below normal priority, so that the window stays responsive at full speed.
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 5);
  ConnSlot& c = me();
  try {
    RunLoop();
  } catch (...) {
    // Nothing thrown leaves the thread: the connection ends as a failure.
    Log("Error", T("Error"));
    slot().RecordHalt(HaltReason::kConnectionLost);
    c.ConnHasBlock = false;
    c.ConnIdle = true;
    CancelWaitingConnections();
  }
  if (!replaced_) {
    c.SetCanceller(nullptr);
    auto self = shared_from_this();
    host_.PostTask([self] {
      EndIteration(self->host_, self->p_, false, *self);
      JobEndCheck(self->host_, self->p_, *self);
      WorkerEnded(self->host_, self->p_);
    });
  } else {
    slot().LiveWorkers.fetch_sub(1);
  }
  // Last: the engine may be torn down once every worker has said it ended.
  host_.WorkerThreadEnded(p_, replaced_);
}

void ConnectionWorker::RunLoop() {
  ConnSlot& c = me();
  c.SetCanceller(Canceller());
  c.ConnHasBlock = true;
  // The attempt before this worker failed: never again at once.
  if (c.ConnPause.exchange(false) && !c.ConnStop && c.ConnPauseSeconds > 0) {
    // (The worker before this one set the pause; whether it spreads is kept with it.)
    spreadNext_ = c.ConnHealing > 0;
    WaitForRetry();
  }
  bool endedEarly = false;
  while (!c.ConnJobComplete && c.ConnHasBlock) {
    if (Iteration()) {
      endedEarly = true;
      break;
    }
  }
  if (!endedEarly && !c.ConnStop) Log("Info", T("No block left, Trovik finish"));
}

}  // namespace halvoreen
