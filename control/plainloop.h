#pragma once
// A plain event loop over a task queue and a timer list, for the command-line downloader and
// the tests.

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "control/eventloop.h"

namespace halvoreen {

class PlainEventLoop : public EventLoop {
 public:
  PlainEventLoop();
  void Post(std::function<void()> task) override;
  void PostDelayed(std::chrono::milliseconds delay, std::function<void()> task) override;
  bool InLoopThread() const override;

  // Runs tasks on the calling thread (which becomes the loop thread) until pred() is true after
  // a task, or until the timeout. Returns pred().
  bool RunUntil(const std::function<bool()>& pred,
                std::chrono::milliseconds timeout = std::chrono::hours(24 * 365));
  // Runs every task that is due now, then returns.
  void RunPending();
  // Makes a waiting RunUntil re-check its predicate.
  void Wake();

 private:
  using Clock = std::chrono::steady_clock;
  bool RunOne(Clock::time_point deadline);

  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> tasks_;
  std::multimap<Clock::time_point, std::function<void()>> timers_;
  std::thread::id loopThread_;
  bool woken_ = false;
};

}  // namespace halvoreen
