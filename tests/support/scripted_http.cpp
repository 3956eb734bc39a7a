/*
 * Runs an in-process HTTP/1.x server whose replies come from a Handler the test supplies. The
 * TcpService calls Serve for each accepted connection. Serve reads one head at a time plus a
 * Content-Length body, records the Request under mutex_, wakes WaitForRequests, calls a copy of
 * the handler outside the lock, and lets SendReply write the answer. SendReply applies the Reply's
 * raw bytes, delay, pacing, dropping and stalling, and decides whether the connection serves
 * another request. The Reply helpers and the Always, ServeFile and InOrder handlers build the
 * scripted answers.
 */
#include "tests/support/scripted_http.h"

#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <thread>

namespace halvoreen::test {

using std::chrono::milliseconds;

namespace {

// A head larger than 64 KiB without a blank line ends the connection instead of growing without
// bound.
constexpr std::size_t kMaxHead = 64 * 1024;

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string Trim(const std::string& text) {
  std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Matches names in any case; when a header appears twice, the first one wins.
const HeaderList::value_type* FindHeader(const HeaderList& headers, const std::string& name) {
  std::string wanted = Lower(name);
  for (const auto& header : headers) {
    if (Lower(header.first) == wanted) return &header;
  }
  return nullptr;
}

std::string ReasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 206:
      return "Partial Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 407:
      return "Proxy Authentication Required";
    case 416:
      return "Range Not Satisfiable";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      // Unknown codes get a placeholder reason; a non-empty Reply::reason replaces it anyway.
      return "Status";
  }
}

std::optional<std::size_t> ParseCount(const std::string& text) {
  // Accepts digits only, so signs, blanks and empty text are rejected. A number too large for
  // stoull throws and also gives nullopt.
  if (text.empty() ||
      !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; }))
    return std::nullopt;
  try {
    return static_cast<std::size_t>(std::stoull(text));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Parses the head (request line and headers, without the blank line) into request.
bool ParseHead(const std::string& head, Request& request) {
  std::size_t line_end = head.find("\r\n");
  std::string line = head.substr(0, line_end);
  std::size_t first_space = line.find(' ');
  std::size_t last_space = line.rfind(' ');
  // Splits at the first and last blank, so a target with blanks inside stays whole; a line with
  // fewer than two blanks is not a request line.
  if (first_space == std::string::npos || last_space == first_space) return false;
  request.method = line.substr(0, first_space);
  request.target = line.substr(first_space + 1, last_space - first_space - 1);
  request.version = line.substr(last_space + 1);
  while (line_end != std::string::npos) {
    std::size_t start = line_end + 2;
    line_end = head.find("\r\n", start);
    line = head.substr(start, line_end == std::string::npos ? std::string::npos : line_end - start);
    std::size_t colon = line.find(':');
    // Lines without a colon are skipped; headers keep their order, duplicates included.
    if (line.empty() || colon == std::string::npos) continue;
    request.headers.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
  }
  return true;
}

}  // namespace

std::string Request::header(const std::string& name) const {
  const auto* found = FindHeader(headers, name);
  return found ? found->second : "";
}

bool Request::has_header(const std::string& name) const {
  return FindHeader(headers, name) != nullptr;
}

std::string Request::path() const { return target.substr(0, target.find('?')); }

std::optional<ByteRange> ParseRange(const std::string& header_value) {
  std::string value = Trim(header_value);
  if (Lower(value.substr(0, 6)) != "bytes=") return std::nullopt;
  value = value.substr(6);
  std::size_t dash = value.find('-');
  // Only a single first-[last] range is accepted: lists, suffix ranges such as "bytes=-500" (empty
  // first) and a first greater than last give nullopt. Example: "bytes=10-" gives first 10 with no
  // last.
  if (dash == std::string::npos || value.find(',') != std::string::npos) return std::nullopt;
  auto first = ParseCount(Trim(value.substr(0, dash)));
  std::string last_text = Trim(value.substr(dash + 1));
  if (!first) return std::nullopt;
  ByteRange range{*first, std::nullopt};
  if (!last_text.empty()) {
    range.last = ParseCount(last_text);
    if (!range.last || *range.last < range.first) return std::nullopt;
  }
  return range;
}

Reply& Reply::Header(std::string name, std::string value) {
  headers.emplace_back(std::move(name), std::move(value));
  return *this;
}

Reply Reply::Status(int status, std::string body) {
  Reply reply;
  reply.status = status;
  reply.body = std::move(body);
  // Sets Content-Type only when there is a body, so empty replies carry no type.
  if (!reply.body.empty()) reply.Header("Content-Type", "text/html");
  return reply;
}

Reply Reply::Redirect(int status, std::string location) {
  Reply reply;
  reply.status = status;
  reply.Header("Location", std::move(location));
  return reply;
}

Reply Reply::File(const Request& request, const std::string& content,
                  const std::string& content_type) {
  Reply reply;
  reply.Header("Content-Type", content_type).Header("Accept-Ranges", "bytes");
  std::string total = std::to_string(content.size());
  std::optional<ByteRange> range;
  // A missing or unparsable Range gets the whole content with status 200.
  if (request.has_header("Range")) range = ParseRange(request.header("Range"));
  if (!range) {
    reply.body = content;
    return reply;
  }
  // Also catches empty content, where any start lies past the end, so content.size() - 1 below is
  // only computed for non-empty content.
  if (range->first >= content.size()) {
    reply.status = 416;
    reply.Header("Content-Range", "bytes */" + total);
    return reply;
  }
  // An open or too large last is clamped to the final byte. Example: 100 bytes with "bytes=90-200"
  // gives last 99, "bytes 90-99/100" and a 10-byte body.
  std::size_t last = std::min(range->last.value_or(content.size() - 1), content.size() - 1);
  reply.status = 206;
  reply.Header("Content-Range",
               "bytes " + std::to_string(range->first) + "-" + std::to_string(last) + "/" + total);
  reply.body = content.substr(range->first, last - range->first + 1);
  return reply;
}

Handler Always(Reply reply) {
  return [reply = std::move(reply)](const Request&) { return reply; };
}

Handler ServeFile(std::string content, std::string content_type) {
  return [content = std::move(content), content_type = std::move(content_type)](
             const Request& request) { return Reply::File(request, content, content_type); };
}

Handler InOrder(std::vector<Handler> steps) {
  struct State {
    std::mutex mutex;
    std::size_t next = 0;
    std::vector<Handler> steps;
  };
  // The state is shared through the pointer, so every copy of the returned handler advances the
  // same counter.
  auto state = std::make_shared<State>();
  state->steps = std::move(steps);
  return [state](const Request& request) {
    Handler step;
    {
      std::lock_guard lock(state->mutex);
      if (state->steps.empty()) return Reply::Status(500, "no step scripted");
      // After the last step, that step repeats. Example: steps A, B serve requests with A, B, B,
      // B.
      step = state->steps[std::min(state->next, state->steps.size() - 1)];
      ++state->next;
    }
    // Called outside the lock, so a slow step does not hold up other connections.
    return step(request);
  };
}

ScriptedHttpServer::ScriptedHttpServer(Handler handler)
    : handler_(std::move(handler)),
      service_(std::make_unique<TcpService>([this](int fd, int number) { Serve(fd, number); })) {
  // Published with release ordering, so Service() on a connection thread sees the service fully
  // built.
  live_.store(service_.get(), std::memory_order_release);
}

TcpService& ScriptedHttpServer::Service() const {
  // A connection can be served before the constructor has stored service_.
  TcpService* service = nullptr;
  while (!(service = live_.load(std::memory_order_acquire))) std::this_thread::yield();
  return *service;
}

ScriptedHttpServer::~ScriptedHttpServer() { service_->Stop(); }

std::string ScriptedHttpServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port()) + (path.starts_with("/") ? "" : "/") + path;
}

void ScriptedHttpServer::SetHandler(Handler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

std::vector<Request> ScriptedHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::size_t ScriptedHttpServer::request_count() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

bool ScriptedHttpServer::WaitForRequests(std::size_t count, milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // Returns false when the timeout passes with fewer than count requests recorded; requests
  // recorded earlier count at once.
  return arrived_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

void ScriptedHttpServer::Serve(int fd, int number) {
  std::string pending;
  char chunk[16384];
  // Returns false when WaitReadable reports false or recv reports end or error; the caller then
  // ends the connection.
  auto receive_more = [&]() {
    if (!Service().WaitReadable(fd)) return false;
    ssize_t got = recv(fd, chunk, sizeof chunk, 0);
    if (got <= 0) return false;
    pending.append(chunk, static_cast<std::size_t>(got));
    return true;
  };

  // Each pass serves one request. Bytes after it stay in pending, so pipelined requests are
  // handled in order.
  for (;;) {
    std::size_t end;
    while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
      if (pending.size() > kMaxHead || !receive_more()) return;
    }
    Request request;
    request.connection = number;
    request.head = pending.substr(0, end + 4);
    pending.erase(0, end + 4);
    if (!ParseHead(request.head.substr(0, end), request)) return;
    // A missing or unparsable Content-Length means an empty body.
    std::size_t body_size = ParseCount(request.header("Content-Length")).value_or(0);
    while (pending.size() < body_size) {
      if (!receive_more()) return;
    }
    request.body = pending.substr(0, body_size);
    pending.erase(0, body_size);

    Handler handler;
    {
      std::lock_guard lock(mutex_);
      // The request is recorded before the handler runs, so WaitForRequests sees it even when the
      // handler or the reply stalls.
      requests_.push_back(request);
      // A copy is taken, so a SetHandler call during a slow reply affects only later requests.
      handler = handler_;
    }
    arrived_.notify_all();
    Reply reply;
    try {
      reply = handler(request);
    } catch (const std::exception& error) {
      // A throwing handler becomes a 500 reply with the exception text as its body.
      reply = Reply::Status(500, error.what());
    }
    if (!SendReply(fd, request, reply)) return;
  }
}

// Sends one reply; false when the connection must close afterwards.
bool ScriptedHttpServer::SendReply(int fd, const Request& request, const Reply& reply) {
  // The connection stays open only when nothing asks to close it: reply.close is unset, the reply
  // is not raw, the method is not CONNECT, the request's Connection header holds no "close", and
  // an HTTP/1.0 request asks for keep-alive.
  bool keep_open = !reply.close && reply.raw.empty() && request.method != "CONNECT" &&
                   Lower(request.header("Connection")).find("close") == std::string::npos &&
                   (request.version != "HTTP/1.0" ||
                    Lower(request.header("Connection")).find("keep-alive") != std::string::npos);
  std::string head;
  std::string_view body;
  if (reply.raw.empty()) {
    head = "HTTP/1.1 " + std::to_string(reply.status) + " " +
           (reply.reason.empty() ? ReasonPhrase(reply.status) : reply.reason) + "\r\n";
    for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
    if (!FindHeader(reply.headers, "Content-Length")) {
      if (reply.content_length) {
        head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
      } else {
        // Without a length, the body ends only when the connection closes.
        keep_open = false;
      }
    }
    if (reply.drop_after || reply.stall_after) keep_open = false;
    // Added unless the script set its own Connection header.
    if (!keep_open && !FindHeader(reply.headers, "Connection")) head += "Connection: close\r\n";
    head += "\r\n";
    // HEAD gets the head, including the Content-Length of the full body, but no body.
    if (request.method != "HEAD") body = reply.body;
  } else {
    // Raw replies go out byte for byte, with no head at all.
    body = reply.raw;
  }

  if (reply.delay.count() > 0 && !Service().Sleep(reply.delay)) return false;
  if (!Service().SendAll(fd, head)) return false;

  std::size_t limit = body.size();
  if (reply.drop_after) limit = std::min(limit, *reply.drop_after);
  if (reply.stall_after) limit = std::min(limit, *reply.stall_after);
  if (reply.rate == 0) {
    if (!Service().SendAll(fd, body.data(), limit)) return false;
    // body_sent_ counts body bytes across all replies and connections.
    body_sent_ += limit;
  } else {
    // Paced in slices of a twentieth of a second.
    std::size_t slice = std::max<std::size_t>(1, reply.rate / 20);
    auto start = std::chrono::steady_clock::now();
    for (std::size_t sent = 0; sent < limit;) {
      std::size_t size = std::min(slice, limit - sent);
      if (!Service().SendAll(fd, body.data() + sent, size)) return false;
      sent += size;
      body_sent_ += size;
      auto due = start + std::chrono::microseconds(sent * 1000000 / reply.rate);
      // Each due time is measured from start, so oversleeping does not add up across slices; waits
      // under a millisecond are skipped.
      auto wait = std::chrono::duration_cast<milliseconds>(due - std::chrono::steady_clock::now());
      if (wait.count() > 0 && !Service().Sleep(wait)) return false;
    }
  }

  // A body shorter than drop_after is sent whole, and the connection still closes because
  // keep_open was cleared above.
  if (reply.drop_after && limit == *reply.drop_after) return false;
  if (reply.stall_after) {
    // Silent until the client gives up.
    char sink[4096];
    // Reads and discards whatever the client sends, until the client closes or WaitReadable
    // reports false.
    while (Service().WaitReadable(fd)) {
      if (recv(fd, sink, sizeof sink, 0) <= 0) break;
    }
    return false;
  }
  return keep_open;
}

}  // namespace halvoreen::test
