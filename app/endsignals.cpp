/*
 * Routes SIGTERM, SIGHUP and SIGINT through a socket pair. The handler writes the signal number as
 * one byte to the write end, and a notifier on the read end emits EndRequested from the event loop
 * of the object's thread.
 */
#include "app/endsignals.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>

namespace halvoreen {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

// The one place a signal handler can reach: the write end of the object's socket pair.
std::atomic<int>& WriteEnd() {
  static std::atomic<int> fd{-1};
  return fd;
}

void OnSignal(int signal) {
  // A write inside the handler may change errno under the interrupted code, so it is saved and
  // then restored.
  const int saved = errno;
  const int fd = WriteEnd().load();
  if (fd >= 0) {
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t n = write(fd, &byte, 1);
  }
  errno = saved;
}

}  // namespace

EndSignals::EndSignals(QObject* parent) : QObject(parent) {
  // If socketpair fails, the constructor returns with no handler installed, and the three signals
  // keep their previous actions.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds_) != 0) return;
  WriteEnd() = fds_[1];
  notifier_ = new QSocketNotifier(fds_[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] {
    unsigned char byte = 0;
    while (read(fds_[0], &byte, 1) == 1) Q_EMIT EndRequested(byte);
  });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int s : kSignals) sigaction(s, &action, nullptr);
}

EndSignals::~EndSignals() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (int s : kSignals) sigaction(s, &action, nullptr);
  // The handlers return to the default action before the write end is cleared and the pair is
  // closed, so a late signal no longer reaches OnSignal with a descriptor that is about to close.
  WriteEnd() = -1;
  for (int fd : fds_)
    if (fd >= 0) close(fd);
}

}  // namespace halvoreen
