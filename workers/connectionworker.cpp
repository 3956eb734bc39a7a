#include "workers/connectionworker.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "store/jobstore.h"
#include "store/numbers.h"
#include "store/translation.h"

namespace halvoreen {

ConnectionWorker::ConnectionWorker(WorkerHost& host, WorkerParams params)
    : host_(host), w_(std::move(params)), p_(w_.p), k_(w_.p % kConnsPerJob) {}

bool ConnectionWorker::Launch(WorkerHost& host, const std::shared_ptr<ConnectionWorker>& worker) {
  host.WorkerThreadStarted();
  std::atomic<int>& liveInSlot = host.slots().jobOf(worker->p_).LiveWorkers;
  liveInSlot.fetch_add(1);
  try {
    std::thread([worker] { worker->Run(); }).detach();
  } catch (...) {
    liveInSlot.fetch_sub(1);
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

bool ConnectionWorker::Wait(int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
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
  const int split = IntOr(host_.store().ReadJobValue(w_.jobKey, "split", "0"), 0);
  for (int i = 0; i < std::min(split, kConnsPerJob); ++i) slot().conns[i].ConnCancelWait = true;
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

bool ConnectionWorker::PrepareFile(int64_t size, const std::string& fileDate) {
  if (PreparePartialFile(host_, p_, size, fileDate)) return true;
  if (!me().ConnStop && !host_.StopAll()) Halt(HaltReason::kFileError, true);
  return false;
}

bool ConnectionWorker::AcceptRemoteSize(int64_t size) {
  const std::string stored = host_.store().ReadJobValue(w_.jobKey, "size", "nosize");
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

bool ConnectionWorker::Iteration() {
  ConnSlot& c = me();
  c.ConnFinished = false;
  if (!c.ConnStop) {
    c.ConnHasBlock = false;
    c.ConnClosed = false;
    if (k_ > 0) {
      while (slot().conns[0].ConnReady == 'F') {
        if (c.ConnCancelWait) {
          c.ConnCancelWait = false;
          ResetNetwork();
          c.ConnIdle = true;
          JobEndCheck(host_, p_, *this);
          return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    Transfer();
  }
  if (c.ConnStop) {
    c.ConnHasBlock = false;
    return false;
  }
  if (!EndIteration(host_, p_, true, *this)) {
    replaced_ = !c.ConnStop;
    return true;
  }
  JobEndCheck(host_, p_, *this);
  return false;
}

void ConnectionWorker::Run() {
  // Workers run below normal priority, so that the window stays responsive at full speed.
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 5);
  ConnSlot& c = me();
  c.SetCanceller(Canceller());
  c.ConnHasBlock = true;
  bool endedEarly = false;
  while (!c.ConnJobComplete && c.ConnHasBlock) {
    if (Iteration()) {
      endedEarly = true;
      break;
    }
  }
  if (!endedEarly && !c.ConnStop) Log("Info", T("No block left, Trovik finish"));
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

}  // namespace halvoreen
