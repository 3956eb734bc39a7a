#include "tests/support/tcp_service.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace halvoreen::test {

using std::chrono::milliseconds;

namespace {
constexpr milliseconds kSlice(50);
}

TcpService::TcpService(ConnectionFn serve) : serve_(std::move(serve)) {
  listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) throw std::runtime_error("socket failed");
  int one = 1;
  setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // addr keeps port 0 from its zero initialization, so the kernel picks a free port, and
  // getsockname reads that port back.
  if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listen_fd_, 64) != 0 ||
      getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    close(listen_fd_);
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  port_ = ntohs(addr.sin_port);
  // The acceptor starts last, once port_ and the listening socket are ready.
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

TcpService::~TcpService() { Stop(); }

void TcpService::AcceptLoop() {
  while (!stopping_) {
    pollfd waiting{listen_fd_, POLLIN, 0};
    if (poll(&waiting, 1, static_cast<int>(kSlice.count())) <= 0) continue;
    int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Counting starts at 1, and a number is given only to connections that were accepted.
    int number = ++accepted_;
    std::lock_guard lock(mutex_);
    // Threads that have finished are joined here, so open_ does not grow with every connection a
    // test makes.
    ReapFinished();
    auto connection = std::make_unique<Connection>();
    Connection* raw = connection.get();
    raw->fd = fd;
    raw->thread = std::thread([this, raw, fd, number] {
      serve_(fd, number);
      std::lock_guard lock(mutex_);
      // The socket is closed and fd set to -1 under mutex_ so that Stop never shuts down a
      // descriptor that has been closed and possibly reused.
      close(raw->fd);
      raw->fd = -1;
      raw->done = true;
    });
    open_.push_back(std::move(connection));
  }
}

void TcpService::ReapFinished() {
  for (auto it = open_.begin(); it != open_.end();) {
    if ((*it)->done) {
      (*it)->thread.join();
      it = open_.erase(it);
    } else {
      ++it;
    }
  }
}

void TcpService::Stop() {
  // exchange makes Stop run once, whether it is called by hand or from the destructor.
  if (stopping_.exchange(true)) return;
  // The acceptor is joined first, so no connection can join open_ after it has been emptied.
  if (acceptor_.joinable()) acceptor_.join();
  close(listen_fd_);
  std::list<std::unique_ptr<Connection>> remaining;
  {
    std::lock_guard lock(mutex_);
    for (auto& connection : open_) {
      // shutdown wakes handlers blocked in poll or recv, so their threads can finish.
      if (connection->fd >= 0) shutdown(connection->fd, SHUT_RDWR);
    }
    remaining.swap(open_);
  }
  // The threads are joined outside the lock because each one takes mutex_ as it ends.
  for (auto& connection : remaining) connection->thread.join();
}

bool TcpService::SendAll(int fd, const char* data, std::size_t size) const {
  while (size > 0) {
    if (stopping_) return false;
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE; partial
    // sends are continued from where they stopped.
    ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

bool TcpService::WaitReadable(int fd, milliseconds timeout) const {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!stopping_) {
    milliseconds slice = kSlice;
    // A negative timeout means no deadline: the loop waits until data arrives or Stop is called.
    if (timeout.count() >= 0) {
      auto left =
          std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      slice = std::min(slice, left);
    }
    pollfd waiting{fd, POLLIN, 0};
    int ready = poll(&waiting, 1, static_cast<int>(slice.count()));
    // Poll also reports a hang-up, so true can mean the next recv returns 0.
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
  return false;
}

bool TcpService::Sleep(milliseconds duration) const {
  auto deadline = std::chrono::steady_clock::now() + duration;
  while (!stopping_) {
    auto left =
        std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return true;
    std::this_thread::sleep_for(std::min(left, kSlice));
  }
  // false tells the caller the sleep was cut short by Stop.
  return false;
}

}  // namespace halvoreen::test
