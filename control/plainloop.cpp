/*
 * Runs posted tasks and timed tasks on whichever thread calls RunUntil or RunPending. Post and
 * PostDelayed may be called from any thread; they queue under the mutex and notify the waiter.
 * RunOne prefers queued tasks, in posting order, over due timers, and releases the lock before
 * running a task, so a task may post more work.
 */
#include "control/plainloop.h"

namespace halvoreen {

PlainEventLoop::PlainEventLoop() : loopThread_(std::this_thread::get_id()) {}

void PlainEventLoop::Post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  cv_.notify_all();
}

void PlainEventLoop::PostDelayed(std::chrono::milliseconds delay, std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    timers_.emplace(Clock::now() + delay, std::move(task));
  }
  cv_.notify_all();
}

bool PlainEventLoop::InLoopThread() const {
  std::lock_guard lock(mutex_);
  return std::this_thread::get_id() == loopThread_;
}

void PlainEventLoop::Wake() {
  {
    std::lock_guard lock(mutex_);
    woken_ = true;
  }
  cv_.notify_all();
}

// Waits for one due task until deadline and runs it; false when none ran.
bool PlainEventLoop::RunOne(Clock::time_point deadline) {
  std::function<void()> task;
  {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (!tasks_.empty()) {
        task = std::move(tasks_.front());
        tasks_.pop_front();
        break;
      }
      auto now = Clock::now();
      if (!timers_.empty() && timers_.begin()->first <= now) {
        task = std::move(timers_.begin()->second);
        timers_.erase(timers_.begin());
        break;
      }
      if (woken_) {
        woken_ = false;
        return false;
      }
      if (now >= deadline) return false;
      auto until = deadline;
      if (!timers_.empty() && timers_.begin()->first < until) until = timers_.begin()->first;
      // The wait ends at the deadline or at the earliest timer, whichever comes first; Post,
      // PostDelayed or Wake end it sooner, and the loop then re-checks everything.
      cv_.wait_until(lock, until);
    }
  }
  task();
  return true;
}

bool PlainEventLoop::RunUntil(const std::function<bool()>& pred,
                              std::chrono::milliseconds timeout) {
  {
    std::lock_guard lock(mutex_);
    loopThread_ = std::this_thread::get_id();
  }
  const auto deadline = Clock::now() + timeout;
  while (!pred()) {
    if (Clock::now() >= deadline) break;
    RunOne(deadline);
  }
  return pred();
}

void PlainEventLoop::RunPending() {
  {
    std::lock_guard lock(mutex_);
    loopThread_ = std::this_thread::get_id();
  }
  // The deadline is already past once inside RunOne, so it returns false instead of waiting when
  // nothing is due.
  while (RunOne(Clock::now())) {
  }
}

}  // namespace halvoreen
