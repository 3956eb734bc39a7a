/*
 * Runs TestZipArchive on its own thread and forwards progress, damage and the result to the event
 * loop through Shared, which both threads hold. Posted tasks check cancel first, so none runs
 * after Cancel. At each damaged entry the thread waits until shown is called or the run is
 * cancelled.
 */
#include "app/zipcheckrun.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace halvoreen {

struct ZipCheckRun::Shared {
  Shared(EventLoop& l, Hooks h) : loop(l), hooks(std::move(h)) {}
  EventLoop& loop;
  Hooks hooks;
  std::atomic<bool> cancel{false};
  std::mutex mutex;
  std::condition_variable cv;
  bool shown = false;

  // Runs task on the loop unless the run was cancelled by then.
  void Post(std::function<void(Shared&)> task, const std::shared_ptr<Shared>& self) {
    loop.Post([self, task = std::move(task)] {
      if (!self->cancel) task(*self);
    });
  }
};

ZipCheckRun::ZipCheckRun(EventLoop& loop, std::string path, Hooks hooks)
    : shared_(std::make_shared<Shared>(loop, std::move(hooks))) {
  thread_ = std::thread([s = shared_, path = std::move(path)] {
    ZipTestHooks test;
    test.cancel = &s->cancel;
    test.progress = [&s](int percent) {
      s->Post([percent](Shared& x) { x.hooks.progress(percent); }, s);
    };
    test.damaged = [&s](const ZipDamage& damage) {
      {
        std::lock_guard lock(s->mutex);
        // Resetting shown before posting keeps the previous entry's shown call from letting this
        // wait pass.
        s->shown = false;
      }
      s->Post(
          [damage, weak = std::weak_ptr<Shared>(s)](Shared& x) {
            x.hooks.damaged(damage, [weak] {
              if (auto y = weak.lock()) {
                std::lock_guard lock(y->mutex);
                y->shown = true;
                y->cv.notify_all();
              }
            });
          },
          s);
      std::unique_lock lock(s->mutex);
      s->cv.wait(lock, [&s] { return s->shown || s->cancel; });
    };
    const ZipTestResult result = TestZipArchive(path, test);
    s->Post([result](Shared& x) { x.hooks.finished(result); }, s);
  });
}

ZipCheckRun::~ZipCheckRun() {
  Cancel();
  if (thread_.joinable()) thread_.join();
}

void ZipCheckRun::Cancel() {
  // Setting cancel under the mutex keeps the waiting thread from missing the notification between
  // its check and its wait.
  std::lock_guard lock(shared_->mutex);
  shared_->cancel = true;
  shared_->cv.notify_all();
}

}  // namespace halvoreen
