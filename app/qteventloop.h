#pragma once
// The engine's event loop on the Qt main thread: the one bridge from engine threads to the
// window. Post and PostDelayed may be called from any thread; tasks run on the thread that
// created the loop object (the main thread), in the order they were posted.

#include <QObject>

#include "control/eventloop.h"

namespace halvoreen {

class QtEventLoop : public QObject, public EventLoop {
  Q_OBJECT
 public:
  explicit QtEventLoop(QObject* parent = nullptr) : QObject(parent) {}
  void Post(std::function<void()> task) override;
  void PostDelayed(std::chrono::milliseconds delay, std::function<void()> task) override;
  bool InLoopThread() const override;
};

}  // namespace halvoreen
