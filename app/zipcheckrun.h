#pragma once
// The zip test of the "Fix Corrupted Zip" command, run off the window's thread so that the window
// keeps painting while a large archive is tested. Progress, each damaged entry and the end are
// handed to the event loop (the window's thread) in order; the test waits at each damaged entry
// until the window has shown it, as a modal message would make it wait.

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "control/eventloop.h"
#include "zip/ziptest.h"

namespace halvoreen {

class ZipCheckRun {
 public:
  struct Hooks {
    std::function<void(int percent)> progress;
    // Call shown() once the entry has been shown; the test goes on then.
    std::function<void(const ZipDamage&, std::function<void()> shown)> damaged;
    std::function<void(const ZipTestResult&)> finished;
  };

  // Starts testing path at once. Hooks run on the loop's thread, never after Cancel or the end
  // of this object.
  ZipCheckRun(EventLoop& loop, std::string path, Hooks hooks);
  // Cancels and waits for the test thread (it ends at its next read).
  ~ZipCheckRun();
  ZipCheckRun(const ZipCheckRun&) = delete;
  ZipCheckRun& operator=(const ZipCheckRun&) = delete;

  // Loop thread: no hook runs any more; the test ends soon.
  void Cancel();

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

}  // namespace halvoreen
