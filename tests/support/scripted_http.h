#pragma once
// An HTTP/1.1 server on 127.0.0.1 whose every answer is decided by the test: correct, wrong,
// slow, cut short or stalled replies, with a record of the requests that arrived.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/tcp_service.h"

namespace halvoreen::test {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct Request {
  std::string method{};   // "GET", "HEAD", "CONNECT", ...
  std::string target{};   // as sent: "/a/b.zip?x=1", or "http://host/b.zip" through a proxy
  std::string version{};  // "HTTP/1.1"
  HeaderList headers{};   // in arrival order
  std::string head{};     // request line and header lines exactly as received, final CRLF included
  std::string body{};
  int connection = 0;  // 1-based number of the TCP connection it came on

  // First value of a header, compared without case; empty when absent.
  std::string header(const std::string& name) const;
  bool has_header(const std::string& name) const;
  // The target without its query part.
  std::string path() const;
};

// A byte range of a request's Range header "bytes=first-[last]" (a single range only).
struct ByteRange {
  std::size_t first = 0;
  std::optional<std::size_t> last{};
};
std::optional<ByteRange> ParseRange(const std::string& header_value);

struct Reply {
  int status = 200;
  std::string reason{};  // empty: the usual phrase of the status
  HeaderList headers{};
  std::string body{};
  // Adds "Content-Length: <body size>" unless the headers name one. When false and the
  // headers have none, the connection closes after the body to mark its end.
  bool content_length = true;
  // Closes the connection after this reply (also done when the request asked for it, and
  // after a cut or stalled body). Unless the headers name Connection, "Connection: close" is
  // then added. A HEAD request gets the head only.
  bool close = false;
  // Sent verbatim in place of the status line, headers and body (malformed replies).
  std::string raw{};
  // Waits this long before sending anything.
  std::chrono::milliseconds delay{0};
  // Sends the body at this many bytes per second; 0 sends at full speed.
  std::size_t rate = 0;
  // After this many body bytes the connection is closed (a transfer cut short).
  std::optional<std::size_t> drop_after{};
  // After this many body bytes nothing more is sent, the connection stays open until the
  // client closes it or the server stops (a peer that stops answering).
  std::optional<std::size_t> stall_after{};

  Reply& Header(std::string name, std::string value);

  // The status with an optional page (sent as text/html).
  static Reply Status(int status, std::string body = "");
  // 301, 302, 303 or 307 with a Location header.
  static Reply Redirect(int status, std::string location);
  // content as a well-behaved server sends it for the request: 200 with everything, or 206 with
  // Content-Range for a satisfiable Range header, 416 for an unsatisfiable one.
  static Reply File(const Request& request, const std::string& content,
                    const std::string& content_type = "application/octet-stream");
};

using Handler = std::function<Reply(const Request&)>;

// Handlers for common scripts.
Handler Always(Reply reply);
Handler ServeFile(std::string content, std::string content_type = "application/octet-stream");
// The n-th request (counting from 0, over all connections) is answered by steps[n]; requests
// after the last step are answered by the last step.
Handler InOrder(std::vector<Handler> steps);

class ScriptedHttpServer {
 public:
  explicit ScriptedHttpServer(Handler handler = Always(Reply::Status(404)));
  ~ScriptedHttpServer();
  ScriptedHttpServer(const ScriptedHttpServer&) = delete;
  ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

  int port() const { return service_->port(); }
  // "http://127.0.0.1:<port>" + path (a "/" is put in front of a path without one).
  std::string url(const std::string& path) const;
  void SetHandler(Handler handler);

  // Requests received so far, in arrival order.
  std::vector<Request> requests() const;
  std::size_t request_count() const;
  // Waits until at least count requests have arrived; false when the time runs out.
  bool WaitForRequests(std::size_t count,
                       std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) const;
  int connections() const { return service_->connections(); }
  // Bytes of reply bodies sent so far, over all connections (a client is receiving them).
  std::size_t body_bytes_sent() const { return body_sent_.load(); }
  void Stop() { service_->Stop(); }

 private:
  void Serve(int fd, int number);
  TcpService& Service() const;
  bool SendReply(int fd, const Request& request, const Reply& reply);

  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  Handler handler_;
  std::vector<Request> requests_;
  std::atomic<std::size_t> body_sent_{0};
  std::atomic<TcpService*> live_{nullptr};  // service_ once stored, for the service's threads
  std::unique_ptr<TcpService> service_;     // last: its threads use the members above
};

}  // namespace halvoreen::test
