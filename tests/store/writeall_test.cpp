// Whole buffers written through short writes, interrupting signals and failing files.
#include "store/writeall.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "tests/support/sandbox.h"

namespace halvoreen {
namespace {

// A signal handler reaches nothing but static storage.
std::atomic<int> signalsTaken{0};
void TakeSignal(int) { signalsTaken.fetch_add(1); }

// A thread's scheduler state from /proc: 'S' while it sleeps in a blocked write.
char ThreadState(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : '?';
}

void WaitUntil(const std::function<bool()>& reached) {
  while (!reached()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(WriteAll, GoesOnAfterAShortWriteAndAnInterruptedOne) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  const int capacity = fcntl(fds[1], F_SETPIPE_SZ, 4096);
  ASSERT_GT(capacity, 0);
  // Without SA_RESTART the signal ends the blocked write instead of restarting it.
  struct sigaction take {
  }, old{};
  take.sa_handler = TakeSignal;
  sigemptyset(&take.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &take, &old), 0);
  signalsTaken = 0;

  std::string data(static_cast<size_t>(capacity) * 8, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 % 251);
  const pid_t writerId = gettid();
  const pthread_t writer = pthread_self();
  std::string got;
  std::thread reader([&] {
    const auto asleepOnAFullPipe = [&] {
      int queued = 0;
      return ioctl(fds[0], FIONREAD, &queued) == 0 && queued == capacity &&
             ThreadState(writerId) == 'S';
    };
    // The first signal comes once part of the data is in (a short write), the second while the
    // next write has written nothing yet (EINTR).
    for (int i = 1; i <= 2; ++i) {
      WaitUntil(asleepOnAFullPipe);
      pthread_kill(writer, SIGUSR1);
      WaitUntil([i] { return signalsTaken.load() == i; });
    }
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
      got.append(buffer, static_cast<size_t>(n));
  });
  const bool written = WriteAll(fds[1], data);
  close(fds[1]);
  reader.join();
  close(fds[0]);
  sigaction(SIGUSR1, &old, nullptr);
  EXPECT_TRUE(written);
  EXPECT_EQ(signalsTaken.load(), 2);
  EXPECT_TRUE(got == data) << got.size() << " of " << data.size() << " bytes arrived";
}

TEST(WriteAll, WritesAtAnOffsetAndReportsAFailure) {
  test::Sandbox box;
  const std::string path = box.path("f");
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(WriteAll(fd, "head-"));
  EXPECT_TRUE(WriteAllAt(fd, "XY", 1));
  // The descriptor's position is where the first write left it.
  EXPECT_TRUE(WriteAll(fd, "tail"));
  close(fd);
  EXPECT_EQ(test::ReadFile(path), "hXYd-tail");

  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  EXPECT_FALSE(WriteAll(full, "x"));
  EXPECT_EQ(errno, ENOSPC);
  close(full);
  EXPECT_FALSE(WriteAllAt(-1, "x", 0));
  EXPECT_EQ(errno, EBADF);
}

}  // namespace
}  // namespace halvoreen
