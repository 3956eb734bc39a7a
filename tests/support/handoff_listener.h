#pragma once
// A stand-in for the running program's end of the hand-off channel: a Unix socket at a given
// path, served by a thread, that records every well-formed frame and answers it with a chosen
// byte (or closes without an answer, or never answers).

#include <sys/types.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "integration/channel/handoffframe.h"

namespace halvoreen::test {

class HandOffListener {
 public:
  struct Frame {
    HandOffKind kind;
    std::string payload;
  };
  // Makes the folder of path (mode 0700) and listens. answer empty: close without answering.
  explicit HandOffListener(std::string path,
                           std::optional<char> answer = static_cast<char>(HandOffReply::kOpened));
  ~HandOffListener();
  HandOffListener(const HandOffListener&) = delete;
  HandOffListener& operator=(const HandOffListener&) = delete;

  // Holds every connection open without reading or answering (a program that hangs).
  void SetSilent(bool silent) { silent_ = silent; }
  std::vector<Frame> frames() const;
  // Waits until count frames have arrived.
  bool WaitForFrames(size_t count, int ms = 10000) const;
  const std::string& path() const { return path_; }

 private:
  void Serve();
  void Handle(int fd);

  std::string path_;
  std::optional<char> answer_;
  int listen_fd_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<bool> silent_{false};
  mutable std::mutex mutex_;
  std::vector<Frame> frames_;
  std::vector<int> held_;
  std::thread thread_;
};

}  // namespace halvoreen::test
