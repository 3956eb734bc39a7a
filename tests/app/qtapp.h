#pragma once
// The one QApplication of a widget test program, and an event pump for waiting in tests.

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>

namespace halvoreen::test {

inline QApplication& TestApp() {
  static int argc = 1;
  static char arg0[] = "halvoreen-test";
  static char* argv[] = {arg0, nullptr};
  // Widget tests never need a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never destroyed: widgets of other tests may outlive a static's destruction order.
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// Processes events until pred() holds or ms have passed; returns pred().
inline bool PumpUntil(const std::function<bool()>& pred, int ms = 10000) {
  QElapsedTimer t;
  t.start();
  while (!pred() && t.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return pred();
}

inline void PumpFor(int ms) {
  PumpUntil([] { return false; }, ms);
}

}  // namespace halvoreen::test
