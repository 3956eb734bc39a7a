#pragma once
// The engine's event loop: the one thread on which termination handlers, log entries, view
// updates and job-file flushes run, one task at a time. The desktop implements it with the Qt
// main thread; the command-line downloader and the tests use PlainEventLoop.

#include <chrono>
#include <functional>

namespace halvoreen {

class EventLoop {
 public:
  virtual ~EventLoop() = default;
  // Queues task to run on the loop thread after the tasks posted before it. Any thread; quick.
  virtual void Post(std::function<void()> task) = 0;
  // Queues task to run on the loop thread after at least delay. Any thread.
  virtual void PostDelayed(std::chrono::milliseconds delay, std::function<void()> task) = 0;
  // True when called on the loop thread.
  virtual bool InLoopThread() const = 0;
};

}  // namespace halvoreen
