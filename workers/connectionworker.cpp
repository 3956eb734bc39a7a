#include "workers/connectionworker.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "control/engine.h"
#include "store/numbers.h"
#include "store/translation.h"

namespace halvoreen {

ConnectionWorker::ConnectionWorker(Engine& engine, WorkerParams params)
    : e_(engine), w_(std::move(params)), p_(w_.p), k_(w_.p % kConnsPerJob) {}

bool ConnectionWorker::Launch(Engine& engine, std::shared_ptr<ConnectionWorker> worker) {
  engine.WorkerThreadStarted();
  try {
    std::thread([worker] { worker->Run(); }).detach();
  } catch (...) {
    engine.WorkerThreadEnded(worker->p_, true);
    return false;
  }
  return true;
}

ConnSlot& ConnectionWorker::me() { return e_.slots().conn(p_); }
JobSlot& ConnectionWorker::slot() { return e_.slots().jobOf(p_); }

void ConnectionWorker::Log(const std::string& level, const std::string& text) {
  e_.Log(level, w_.jobKey, p_, text);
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
  const int split = IntOr(e_.store().ReadJobValue(w_.jobKey, "split", "0"), 0);
  for (int i = 0; i < std::min(split, kConnsPerJob); ++i) slot().conns[i].ConnCancelWait = true;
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
          JobEndCheck(e_, p_, *this);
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
  if (!EndIteration(e_, p_, true, *this)) {
    replaced_ = !c.ConnStop;
    return true;
  }
  JobEndCheck(e_, p_, *this);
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
    e_.PostTask([self] {
      EndIteration(self->e_, self->p_, false, *self);
      JobEndCheck(self->e_, self->p_, *self);
    });
  }
  // Last: the engine may be torn down once every worker has said it ended.
  e_.WorkerThreadEnded(p_, replaced_);
}

}  // namespace halvoreen
