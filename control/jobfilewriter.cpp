#include "control/jobfilewriter.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "store/jobstore.h"

namespace halvoreen {

JobFileWriter::~JobFileWriter() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void JobFileWriter::SetHooks(std::function<bool()> before,
                             std::function<void(bool ok, int error)> after) {
  std::lock_guard lock(mutex_);
  before_ = std::move(before);
  after_ = std::move(after);
}

void JobFileWriter::Request() {
  std::unique_lock lock(mutex_);
  requested_ = true;
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      // No thread can be had now (a process limit): the state still reaches the disk, written
      // by the caller. A write already running here takes this request in its next round; a
      // later request tries the thread again.
      if (busy_) return;
      while (requested_) {
        requested_ = now_ = false;
        busy_ = true;
        WriteOnce(lock);
      }
      return;
    }
  }
  lock.unlock();
  cv_.notify_all();
}

void JobFileWriter::RequestNow() {
  {
    std::lock_guard lock(mutex_);
    now_ = true;
  }
  Request();
}

void JobFileWriter::Written() {
  std::lock_guard lock(mutex_);
  nextWrite_ = std::max(nextWrite_, std::chrono::steady_clock::now() + minGap_);
}

void JobFileWriter::WaitIdle(bool hurry) {
  std::unique_lock lock(mutex_);
  if (hurry && requested_) {
    now_ = true;
    cv_.notify_all();
  }
  cv_.wait(lock, [this] { return !requested_ && !busy_; });
}

int JobFileWriter::writes() const {
  std::lock_guard lock(mutex_);
  return writes_;
}

void JobFileWriter::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    cv_.wait(lock, [this] { return requested_ || stop_; });
    if (!requested_) return;  // stopping with nothing left to write
    // A paced request waits out the gap; the last one before the end does not.
    cv_.wait_until(lock, nextWrite_, [this] { return stop_ || now_; });
    requested_ = now_ = false;
    nextWrite_ = std::chrono::steady_clock::now() + minGap_;
    busy_ = true;
    WriteOnce(lock);
  }
}

void JobFileWriter::WriteOnce(std::unique_lock<std::mutex>& lock) {
  lock.unlock();
  // A failure is reported; the next request or the final flush tries again.
  const bool ok = store_.Flush(path_, before_);
  const int error = ok ? 0 : errno;
  if (after_) after_(ok, error);
  lock.lock();
  busy_ = false;
  ++writes_;
  cv_.notify_all();
}

}  // namespace halvoreen
