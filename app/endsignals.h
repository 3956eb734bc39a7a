#pragma once
// The requests to end that come from outside the window: SIGTERM (a logout, a shutdown, kill),
// SIGHUP (the terminal went away) and SIGINT (Ctrl+C). Each is turned into a Qt signal on the
// main thread, where the program can end in order: the handler itself only writes a byte.

#include <QObject>

class QSocketNotifier;

namespace halvoreen {

class EndSignals : public QObject {
  Q_OBJECT
 public:
  // Takes the three signals over for the life of this object (one such object at a time).
  explicit EndSignals(QObject* parent = nullptr);
  ~EndSignals() override;
  EndSignals(const EndSignals&) = delete;
  EndSignals& operator=(const EndSignals&) = delete;

 Q_SIGNALS:
  void EndRequested(int signal);

 private:
  int fds_[2] = {-1, -1};
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace halvoreen
