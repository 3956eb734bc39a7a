#include "app/qteventloop.h"

#include <QThread>
#include <QTimer>

namespace halvoreen {

void QtEventLoop::Post(std::function<void()> task) {
  QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
}

void QtEventLoop::PostDelayed(std::chrono::milliseconds delay, std::function<void()> task) {
  // Qt timers belong to the thread that starts them, so the timer is started on the loop thread.
  auto start = [this, delay, task = std::move(task)]() mutable {
    QTimer::singleShot(delay, Qt::PreciseTimer, this, std::move(task));
  };
  if (InLoopThread()) {
    start();
  } else {
    QMetaObject::invokeMethod(this, std::move(start), Qt::QueuedConnection);
  }
}

bool QtEventLoop::InLoopThread() const { return QThread::currentThread() == thread(); }

}  // namespace halvoreen
