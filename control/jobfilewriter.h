#pragma once
// Writes the job file on a thread of its own when the volume pacing asks for it, so that the
// event loop never waits for the disk (an atomic write syncs the file). Requests that arrive
// while a write runs are folded into one more write of the latest state. Paced writes also
// start at least minGap apart: with a big job file and fast downloads the volume alone would
// rewrite the whole file many times a second; a request that comes sooner is written when the
// gap has passed.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace halvoreen {

class JobStore;

class JobFileWriter {
 public:
  JobFileWriter(JobStore& store, std::string path,
                std::chrono::milliseconds minGap = std::chrono::seconds(1))
      : store_(store), path_(std::move(path)), minGap_(minGap) {}
  ~JobFileWriter();  // a requested write still happens before the thread ends
  JobFileWriter(const JobFileWriter&) = delete;
  JobFileWriter& operator=(const JobFileWriter&) = delete;

  // Run on the writer's thread around each write: before, once the store's state is written to
  // a new file and before that file takes the job file's name (false: the old file stays);
  // after, with the outcome (the errno value of a failure). Set before the first request.
  void SetHooks(std::function<bool()> before, std::function<void(bool ok, int error)> after);
  // Any thread; returns at once. Request is the pacer's; RequestNow writes without waiting for
  // the gap (moments whose state must reach the disk at once).
  void Request();
  void RequestNow();
  // The store was written elsewhere (at once, by its owner): the next paced write waits out
  // the gap from now, as after a write of its own.
  void Written();
  // Waits until no write is requested or running; with hurry, a request waiting out the gap is
  // written at once.
  void WaitIdle(bool hurry = false);
  int writes() const;

 private:
  void Run();
  // Writes the store's state with the lock let go meanwhile; busy_ is set by the caller.
  void WriteOnce(std::unique_lock<std::mutex>& lock);

  JobStore& store_;
  std::string path_;
  std::chrono::milliseconds minGap_;
  std::chrono::steady_clock::time_point nextWrite_{};
  bool now_ = false;
  std::function<bool()> before_;
  std::function<void(bool, int)> after_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::thread thread_;
  bool requested_ = false;
  bool busy_ = false;
  bool stop_ = false;
  int writes_ = 0;
};

}  // namespace halvoreen
