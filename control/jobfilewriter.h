#pragma once
// Writes the job file on a thread of its own when the volume pacing asks for it, so that the
// event loop never waits for the disk (an atomic write syncs the file). Requests that arrive
// while a write runs are folded into one more write of the latest state.

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace halvoreen {

class JobStore;

class JobFileWriter {
 public:
  JobFileWriter(JobStore& store, std::string path) : store_(store), path_(std::move(path)) {}
  ~JobFileWriter();  // a requested write still happens before the thread ends
  JobFileWriter(const JobFileWriter&) = delete;
  JobFileWriter& operator=(const JobFileWriter&) = delete;

  // Any thread; returns at once.
  void Request();
  // Waits until no write is requested or running.
  void WaitIdle();
  int writes() const;

 private:
  void Run();

  JobStore& store_;
  std::string path_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::thread thread_;
  bool requested_ = false;
  bool busy_ = false;
  bool stop_ = false;
  int writes_ = 0;
};

}  // namespace halvoreen
