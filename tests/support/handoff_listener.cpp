/*
 * Listens on a Unix socket and collects hand-off frames on a background thread. Serve polls every
 * 50 ms so it notices the destructor's stop flag promptly, and it handles one accepted connection
 * at a time. Handle reads until a frame is complete, records it under the mutex and answers with
 * the chosen byte. The destructor stops and joins the thread before it closes the sockets and
 * removes the socket file.
 */
#include "tests/support/handoff_listener.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

namespace halvoreen::test {

HandOffListener::HandOffListener(std::string path, std::optional<char> answer)
    : path_(std::move(path)), answer_(answer) {
  const std::string folder = path_.substr(0, path_.rfind('/'));
  // mkdir fails when the folder already exists, so the chmod after it makes an existing folder
  // 0700 as well.
  mkdir(folder.c_str(), 0700);
  chmod(folder.c_str(), 0700);
  // Removes a socket file left at this path so that bind does not fail because the address is in
  // use.
  unlink(path_.c_str());
  listen_fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path_.c_str(), sizeof(address.sun_path) - 1);
  if (listen_fd_ < 0 ||
      bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      listen(listen_fd_, 16) != 0)
    throw std::runtime_error("cannot listen at " + path_ + ": " + std::strerror(errno));
  thread_ = std::thread([this] { Serve(); });
}

HandOffListener::~HandOffListener() {
  stop_ = true;
  thread_.join();
  close(listen_fd_);
  // Connections accepted in silent mode stay open until now, so the client sees a hang rather than
  // a closed socket.
  for (int fd : held_) close(fd);
  unlink(path_.c_str());
}

std::vector<HandOffListener::Frame> HandOffListener::frames() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return frames_;
}

bool HandOffListener::WaitForFrames(size_t count, int ms) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < deadline) {
    if (frames().size() >= count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return frames().size() >= count;
}

void HandOffListener::Serve() {
  while (!stop_) {
    pollfd p{listen_fd_, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    if (silent_) {
      held_.push_back(fd);
      continue;
    }
    Handle(fd);
  }
}

void HandOffListener::Handle(int fd) {
  HandOffFrameReader reader;
  char buffer[65536];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Gives up after 10 s or when the peer closes. A frame still incomplete at that point is neither
  // recorded nor answered.
  while (reader.status() == HandOffFrameReader::Status::kIncomplete &&
         std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    const ssize_t n = read(fd, buffer, sizeof(buffer));
    if (n <= 0) break;
    reader.Feed(std::string_view(buffer, static_cast<size_t>(n)));
  }
  if (reader.status() == HandOffFrameReader::Status::kComplete) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      frames_.push_back({reader.kind(), reader.payload()});
    }
    if (answer_) {
      const char answer = *answer_;
      (void)!write(fd, &answer, 1);
    }
  }
  close(fd);
}

}  // namespace halvoreen::test
