#pragma once
// A listening socket on 127.0.0.1 (a port chosen by the system) that serves every accepted
// connection on a thread of its own; the base of the in-process test servers.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace halvoreen::test {

class TcpService {
 public:
  // Runs on the connection's thread with the connected socket and the 1-based number of the
  // connection in accept order. The service closes the socket when the function returns.
  using ConnectionFn = std::function<void(int fd, int number)>;

  explicit TcpService(ConnectionFn serve);
  ~TcpService();
  TcpService(const TcpService&) = delete;
  TcpService& operator=(const TcpService&) = delete;

  int port() const { return port_; }
  int connections() const { return accepted_.load(); }
  bool stopping() const { return stopping_.load(); }
  // Closes the listener, shuts every open connection down and joins all threads. Connection
  // functions must return soon after stopping() turns true or their socket fails.
  void Stop();

  // Socket helpers for connection functions; all give up when the service stops.
  bool SendAll(int fd, const char* data, std::size_t size) const;
  bool SendAll(int fd, const std::string& data) const {
    return SendAll(fd, data.data(), data.size());
  }
  // Waits until fd is readable (or closed by the peer); false when the service stops first or
  // the timeout passes (a negative timeout waits without limit).
  bool WaitReadable(int fd,
                    std::chrono::milliseconds timeout = std::chrono::milliseconds(-1)) const;
  // Sleeps, returning early (false) when the service stops.
  bool Sleep(std::chrono::milliseconds duration) const;

 private:
  struct Connection {
    std::thread thread;
    int fd = -1;
    std::atomic<bool> done{false};
  };

  void AcceptLoop();
  void ReapFinished();

  ConnectionFn serve_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> accepted_{0};
  std::mutex mutex_;
  std::list<std::unique_ptr<Connection>> open_;
  std::thread acceptor_;
};

}  // namespace halvoreen::test
