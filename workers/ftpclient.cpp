/*
 * Speaks the FTP dialogue over sockets that libcurl connects, directly or through SOCKS, and hands
 * over as non-blocking duplicates. Commands leave through SendLine. Replies arrive through
 * ReadLine, which cuts lines from the buffered pending_ bytes, and ReadReply, which joins
 * multi-line replies. Every wait goes through WaitFor in slices of at most 100 ms, so Cancel or
 * shouldStop ends it with kCancelled. A retrieval sets up the data channel, sends REST and the
 * command, reads the data connection until the peer closes it and then reads the final reply;
 * replies left over from an abort are drained before each later exchange.
 */
#include "workers/ftpclient.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

#include "store/address.h"
#include "store/linebreak.h"
#include "workers/curlconnection.h"

namespace halvoreen {
namespace {

using Clock = std::chrono::steady_clock;

// A passed deadline gives 0, which WaitFor turns into one poll that does not wait.
int RemainingMs(Clock::time_point deadline) {
  auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// Setting fd to -1 makes a second call a no-op, as when FdGuard runs after an explicit close.
void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Closes the sockets of one retrieval whatever way it ends.
struct FdGuard {
  // A reference, so the guard closes whatever the variable holds at destruction, including a
  // socket stored after the guard was made.
  int& fd;
  ~FdGuard() { CloseFd(fd); }
};

// Digits at text[i...] as a number, at most limit (larger numbers give limit + 1).
int BoundedNumber(const std::string& text, size_t& i, int limit) {
  int v = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    // Clamping at limit + 1 keeps v from overflowing on a long digit run while still marking the
    // number as out of range; with limit 255, "300" gives 256.
    v = std::min(v * 10 + (text[i++] - '0'), limit + 1);
  }
  return v;
}

// The host part of a socket address as 16 bytes, an IPv4 address in its IPv6-mapped form, so that
// one host compares equal in either family; nullopt for other families.
std::optional<std::array<unsigned char, 16>> HostAddress(const sockaddr_storage& address) {
  std::array<unsigned char, 16> bytes{};
  if (address.ss_family == AF_INET) {
    const auto& in = reinterpret_cast<const sockaddr_in&>(address);
    // The IPv4-mapped form is ten zero bytes, two 0xff bytes, then the four IPv4 bytes.
    bytes[10] = bytes[11] = 0xff;
    std::memcpy(bytes.data() + 12, &in.sin_addr, 4);
    return bytes;
  }
  if (address.ss_family == AF_INET6) {
    const auto& in6 = reinterpret_cast<const sockaddr_in6&>(address);
    std::memcpy(bytes.data(), &in6.sin6_addr, 16);
    return bytes;
  }
  return std::nullopt;
}

std::string AddressText(const sockaddr_storage& address) {
  char text[INET6_ADDRSTRLEN] = {0};
  if (address.ss_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text, sizeof text);
  else if (address.ss_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text,
              sizeof text);
  // "?" is returned for a family other than IPv4 or IPv6, for which nothing was written.
  return text[0] ? std::string(text) : std::string("?");
}

}  // namespace

// Only the port is extracted: the data connection goes to the control connection's host, not to
// any address in the reply.
int PassivePort(const FtpReply& reply) {
  const std::string line = reply.FirstLine();
  if (reply.code == 229) {
    // EPSV form: the digits right after "(|||". For example "(|||6446|)" gives 6446, while a
    // number over 65535 comes back as 65536 and is rejected.
    size_t open = line.find("(|||");
    if (open == std::string::npos) return -1;
    size_t i = open + 4;
    const int port = BoundedNumber(line, i, 65535);
    return port >= 1 && port <= 65535 ? port : -1;
  }
  // Six numbers separated by commas, after the code.
  std::vector<int> numbers;
  // Scanning starts after the three-digit code and its separator, so the code's digits are not
  // taken as numbers.
  for (size_t i = 4; i < line.size();) {
    if (!std::isdigit(static_cast<unsigned char>(line[i]))) {
      ++i;
      continue;
    }
    // A number not followed by a comma ends a run; a run of six or more is kept, and a shorter one
    // is dropped so that stray digits do not mix in. Example: "(10,0,0,1,19,137)" gives port
    // 19*256+137 = 5001.
    numbers.push_back(BoundedNumber(line, i, 255));
    if (i >= line.size() || line[i] != ',') {
      if (numbers.size() >= 6) break;
      numbers.clear();
    }
  }
  // Only the two port numbers are checked; BoundedNumber returns 256 for any value above 255.
  if (numbers.size() < 6 || numbers[4] > 255 || numbers[5] > 255) return -1;
  return numbers[4] * 256 + numbers[5];
}

std::string FtpReply::FirstLine() const {
  // With no line break the position is npos, and the whole text is the first line.
  size_t end = text.find_first_of("\r\n");
  return text.substr(0, end);
}

FtpClient::~FtpClient() { Disconnect(); }

void FtpClient::Cancel() { cancelled_ = true; }

void FtpClient::CheckCancel() {
  if (cancelled_ || (shouldStop && shouldStop())) throw FtpError(FtpError::kCancelled, "cancelled");
}

// Cancellation is checked before every slice. A time-out of 0 still polls once without waiting,
// and EINTR simply retries until the deadline.
bool FtpClient::WaitFor(int fd, short events, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    CheckCancel();
    pollfd p{fd, events, 0};
    const int slice = std::min(100, RemainingMs(deadline));
    int n = poll(&p, 1, slice);
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) throw FtpError(FtpError::kSocket, std::strerror(errno));
    if (RemainingMs(deadline) == 0) return false;
  }
}

// libcurl is used in CONNECT_ONLY mode with an http URL naming host and port, only to obtain a
// connected socket. The multi handle is driven in 100 ms polls so a cancel is noticed during the
// connect.
int FtpClient::OpenTcp(const std::string& host, int port, bool useSocks) {
  GlobalCurlInit();
  CURL* easy = curl_easy_init();
  CURLM* multi = curl_multi_init();
  const std::string bracketed = BracketedHost(host);
  const std::string url = "http://" + bracketed + ":" + std::to_string(port) + "/";
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_CONNECT_ONLY, 1L);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // The connect time-out is at least one second.
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, static_cast<long>(std::max(connectTimeoutSec, 1)));
  if (useSocks && socks.type >= 0) {
    const std::string proxy = BracketedHost(socks.host) + ":" + std::to_string(socks.port);
    curl_easy_setopt(easy, CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(easy, CURLOPT_PROXYTYPE, socks.type);
    if (!socks.user.empty()) {
      curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, socks.user.c_str());
      curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, socks.password.c_str());
    }
  } else {
    curl_easy_setopt(easy, CURLOPT_PROXY, "");  // no proxy, whatever the environment says
  }
  curl_multi_add_handle(multi, easy);
  CURLcode result = CURLE_COULDNT_CONNECT;
  bool cancelled = false;
  // The loop ends when the transfer reports done, on a multi error (result stays
  // CURLE_COULDNT_CONNECT), or on a cancel.
  for (bool done = false; !done;) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) break;
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
      if (msg->msg == CURLMSG_DONE) {
        result = msg->data.result;
        done = true;
      }
    }
    if (done) break;
    if (cancelled_ || (shouldStop && shouldStop())) {
      cancelled = true;
      break;
    }
    curl_multi_poll(multi, nullptr, 0, 100, nullptr);
  }
  int fd = -1;
  if (!cancelled && result == CURLE_OK) {
    curl_socket_t s = CURL_SOCKET_BAD;
    // The socket stays libcurl's; a duplicate outlives the handle.
    if (curl_easy_getinfo(easy, CURLINFO_ACTIVESOCKET, &s) == CURLE_OK && s != CURL_SOCKET_BAD)
      fd = fcntl(s, F_DUPFD_CLOEXEC, 0);
  }
  // The error text is taken before the handles are freed.
  const std::string error = cancelled ? "cancelled" : curl_easy_strerror(result);
  curl_multi_remove_handle(multi, easy);
  curl_easy_cleanup(easy);
  curl_multi_cleanup(multi);
  if (cancelled) throw FtpError(FtpError::kCancelled, error);
  if (fd < 0)
    throw FtpError(FtpError::kSocket,
                   "connect to " + host + ":" + std::to_string(port) + ": " + error);
  // Non-blocking, so send and recv return EAGAIN instead of blocking and WaitFor does all the
  // waiting.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  return fd;
}

void FtpClient::CloseControl() {
  CloseFd(control_);
  // Buffered bytes and the remembered TYPE belong to the old connection. Clearing type_ makes the
  // next SetType on a new connection send TYPE again.
  pending_.clear();
  type_ = 0;
}

void FtpClient::Disconnect() { CloseControl(); }

bool FtpClient::Connected() {
  if (control_ < 0) return false;
  try {
    // A peer that closed the connection, or said it will (421), leaves it unusable.
    DrainStale();
  } catch (const FtpError&) {
    CloseControl();
  }
  return control_ >= 0;
}

void FtpClient::Connect(const std::string& host, int port) {
  CloseControl();
  control_ = OpenTcp(host, port, true);
  controlHost_ = host;
  int one = 1;
  // Each command is a small write that waits for its reply, so Nagle's delay is turned off.
  setsockopt(control_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  try {
    FtpReply greeting = ReadReply(readTimeoutMs);
    // A 120 reply means the server is not ready yet; the actual greeting follows it.
    if (greeting.code == 120) greeting = ReadReply(readTimeoutMs);
    if (greeting.code >= 400) throw FtpError(FtpError::kReply, greeting.FirstLine());
  } catch (...) {
    // Closing on any failure keeps Connected from reporting a connection that never finished its
    // greeting.
    CloseControl();
    throw;
  }
}

void FtpClient::Quit() {
  try {
    // After a cancel, QUIT is skipped, because WaitFor would throw at once on any wait.
    if (control_ >= 0 && !cancelled_) {
      SendLine("QUIT");
      ReadReply(1000);
    }
  } catch (const FtpError&) {
  }
  Disconnect();
}

void FtpClient::SendLine(const std::string& line) {
  // The separator set holds four characters, the explicit length keeping NUL in it, so the verb
  // ends at the first space, CR, LF or NUL.
  if (HoldsLineBreak(line)) {
    // Only the verb is named: the rest may be a password.
    throw FtpError(FtpError::kLineBreak,
                   "A line break or NUL character in the argument of " +
                       line.substr(0, line.find_first_of(std::string_view(" \r\n\0", 4))) +
                       "; the command was not sent");
  }
  if (control_ < 0) throw FtpError(FtpError::kClosed, "not connected");
  const std::string data = line + "\r\n";
  if (onTraffic) onTraffic(true, data);
  size_t sent = 0;
  while (sent < data.size()) {
    // MSG_NOSIGNAL makes a closed peer give EPIPE instead of raising SIGPIPE.
    ssize_t n = send(control_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    // A full send buffer on the non-blocking socket: the code waits until it can write, then sends
    // the rest.
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (!WaitFor(control_, POLLOUT, readTimeoutMs)) throw FtpError(FtpError::kTimeout, "send");
      continue;
    }
    const bool closed = n < 0 && (errno == EPIPE || errno == ECONNRESET);
    CloseControl();
    throw FtpError(closed ? FtpError::kClosed : FtpError::kSocket, "send");
  }
}

// A complete line already in pending_ is returned without reading. Bytes after it stay there for
// the next call, which is why CloseControl clears pending_.
bool FtpClient::ReadLine(std::string& line, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    size_t nl = pending_.find('\n');
    if (nl != std::string::npos) {
      line = pending_.substr(0, nl);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      pending_.erase(0, nl + 1);
      return true;
    }
    // The limit is checked before each read, so pending_ can reach kMaxFtpLine plus one 4096-byte
    // read before it trips.
    if (pending_.size() > kMaxFtpLine) {
      CloseControl();
      throw FtpError(FtpError::kTooLong, "The server's reply line is longer than " +
                                             std::to_string(kMaxFtpLine) + " bytes");
    }
    if (control_ < 0) throw FtpError(FtpError::kClosed, "not connected");
    // On a time-out, a partial line stays in pending_ for a later call.
    if (!WaitFor(control_, POLLIN, RemainingMs(deadline))) return false;
    char buf[4096];
    ssize_t n = recv(control_, buf, sizeof buf, 0);
    if (n > 0) {
      pending_.append(buf, static_cast<size_t>(n));
    } else if (n == 0) {
      CloseControl();
      throw FtpError(FtpError::kClosed, "the server closed the control connection");
    } else if (errno != EAGAIN && errno != EINTR) {
      const bool closed = errno == ECONNRESET;
      CloseControl();
      throw FtpError(closed ? FtpError::kClosed : FtpError::kSocket, "receive");
    }
  }
}

// One deadline covers all lines of a reply, so each further line gets only the time left.
FtpReply FtpClient::ReadReply(int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  FtpReply reply;
  std::string line;
  if (!ReadLine(line, timeoutMs)) throw FtpError(FtpError::kTimeout, "no reply");
  reply.text = line + "\r\n";
  auto codeOf = [](const std::string& l) {
    if (l.size() < 3 || !std::isdigit(static_cast<unsigned char>(l[0])) ||
        !std::isdigit(static_cast<unsigned char>(l[1])) ||
        !std::isdigit(static_cast<unsigned char>(l[2])))
      return 0;
    // A line that does not start with three digits gets code 0, which Command and Retrieve treat
    // as a refusal.
    return std::atoi(l.substr(0, 3).c_str());
  };
  reply.code = codeOf(line);
  if (line.size() > 3 && line[3] == '-') {
    // A multi-line reply ends with a line of the same code followed by a space.
    const std::string end = line.substr(0, 3) + " ";
    for (;;) {
      if (!ReadLine(line, RemainingMs(deadline))) throw FtpError(FtpError::kTimeout, "no reply");
      reply.text += line + "\r\n";
      // Example: after "211-Features", either "211 End" or a line of just "211" ends the reply.
      if (line.compare(0, 4, end) == 0 || line == line.substr(0, 3)) break;
      // Checked after each line is appended, so the text can pass kMaxFtpReply by up to one line
      // before this throws.
      if (reply.text.size() > kMaxFtpReply) {
        CloseControl();
        throw FtpError(FtpError::kTooLong, "The server's reply is longer than " +
                                               std::to_string(kMaxFtpReply) + " bytes");
      }
    }
  }
  if (onTraffic) onTraffic(false, reply.text);
  return reply;
}

// Only reads what is already waiting: when no full line is buffered, a zero-time poll decides
// whether there is anything to read, so an idle connection returns at once. A 421 among the stale
// replies closes the connection.
void FtpClient::DrainStale() {
  while (control_ >= 0) {
    if (pending_.find('\n') == std::string::npos) {
      pollfd p{control_, POLLIN, 0};
      if (poll(&p, 1, 0) <= 0) return;
    }
    FtpReply stale = ReadReply(1000);
    if (stale.code == 421) {
      CloseControl();
      throw FtpError(FtpError::kClosed, stale.FirstLine());
    }
  }
}

FtpReply FtpClient::Exchange(const std::string& command) {
  DrainStale();
  SendLine(command);
  return ReadReply(readTimeoutMs);
}

FtpReply FtpClient::Command(const std::string& command) {
  FtpReply reply = Exchange(command);
  // Code 0 means the reply had no three-digit code, and it counts as a refusal like any code of
  // 400 or more.
  if (reply.code >= 400 || reply.code == 0) throw FtpError(FtpError::kReply, reply.FirstLine());
  return reply;
}

void FtpClient::Login(const std::string& user, const std::string& password) {
  FtpReply reply = Exchange("USER " + user);
  // A 331 or 332 reply to USER is answered with PASS. A 2xx reply to USER counts as logged in
  // without PASS, and anything else ends as kReply.
  if (reply.code == 331 || reply.code == 332) reply = Exchange("PASS " + password);
  if (reply.code / 100 != 2) throw FtpError(FtpError::kReply, reply.FirstLine());
}

void FtpClient::SetType(char type) {
  // type_ is 0 after CloseControl, so the first SetType on a connection always sends TYPE.
  if (type_ == type) return;
  Command(std::string("TYPE ") + type);
  type_ = type;
}

// In passive mode (forced whenever SOCKS is set) returns the connected data socket. In active mode
// it returns -1 and leaves listener bound to the control connection's local address on a free
// port, for AcceptData to take the server's connection from.
int FtpClient::OpenDataChannel(int& listener) {
  // Active mode needs the server to reach this side directly, which a SOCKS proxy prevents.
  if (passive || socks.type >= 0) {
    FtpReply reply = Exchange("PASV");
    // EPSV is tried only when PASV was refused.
    if (reply.code >= 400) reply = Exchange("EPSV");
    const int port = reply.code < 400 ? PassivePort(reply) : -1;
    if (port <= 0) throw FtpError(FtpError::kReply, reply.FirstLine());
    // The data connection goes where the control connection went; the address in the reply is
    // not used (servers behind NAT announce addresses that cannot be reached).
    return OpenTcp(controlHost_, port, true);
  }
  sockaddr_storage local{};
  socklen_t len = sizeof local;
  if (getsockname(control_, reinterpret_cast<sockaddr*>(&local), &len) != 0)
    throw FtpError(FtpError::kSocket, "getsockname");
  // The listener uses the family and local address of the control connection, so PORT or EPRT
  // names the address this side already uses toward the server.
  listener = socket(local.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listener < 0) throw FtpError(FtpError::kSocket, "socket");
  // Port 0 lets bind choose a free port; the getsockname after listen reads it back.
  if (local.ss_family == AF_INET)
    reinterpret_cast<sockaddr_in*>(&local)->sin_port = 0;
  else
    reinterpret_cast<sockaddr_in6*>(&local)->sin6_port = 0;
  if (bind(listener, reinterpret_cast<sockaddr*>(&local), len) != 0 || listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&local), &len) != 0)
    throw FtpError(FtpError::kSocket, "listen");
  char address[INET6_ADDRSTRLEN] = {0};
  std::string command;
  if (local.ss_family == AF_INET) {
    auto* in = reinterpret_cast<sockaddr_in*>(&local);
    inet_ntop(AF_INET, &in->sin_addr, address, sizeof address);
    std::string h = address;
    std::replace(h.begin(), h.end(), '.', ',');
    const int port = ntohs(in->sin_port);
    // PORT gives the port as two bytes: port 50000 gives 195,80, since 195*256 + 80 = 50000.
    command = "PORT " + h + "," + std::to_string(port / 256) + "," + std::to_string(port % 256);
  } else {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&local);
    inet_ntop(AF_INET6, &in6->sin6_addr, address, sizeof address);
    // EPRT family 2 is IPv6.
    command = "EPRT |2|" + std::string(address) + "|" + std::to_string(ntohs(in6->sin6_port)) + "|";
  }
  Command(command);
  return -1;
}

int FtpClient::AcceptData(int listener) {
  sockaddr_storage server{};
  socklen_t serverLength = sizeof server;
  if (getpeername(control_, reinterpret_cast<sockaddr*>(&server), &serverLength) != 0)
    throw FtpError(FtpError::kSocket, "getpeername");
  // Anyone may connect to the port the PORT command names; only the server's connection carries
  // the file. Others are closed, and the wait for the server's goes on to the time-out.
  const auto deadline = Clock::now() + std::chrono::milliseconds(readTimeoutMs);
  for (;;) {
    if (!WaitFor(listener, POLLIN, RemainingMs(deadline)))
      throw FtpError(FtpError::kTimeout, "no data connection");
    sockaddr_storage peer{};
    socklen_t peerLength = sizeof peer;
    int fd = accept4(listener, reinterpret_cast<sockaddr*>(&peer), &peerLength,
                     SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      // A connection that was reset before it was taken, or a wake-up without one.
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED)
        continue;
      throw FtpError(FtpError::kSocket, "accept");
    }
    const auto from = HostAddress(peer);
    // Only host addresses are compared, both in the mapped 16-byte form, so the port of the peer
    // does not matter; a peer of another family gives nullopt and is refused.
    if (from && from == HostAddress(server)) return fd;
    close(fd);
    if (onForeignData) onForeignData(AddressText(peer));
  }
}

// Sends ABOR, closes the data socket, then reads the replies that follow.
void FtpClient::AbortTransfer(int& data) {
  SendLine("ABOR");
  CloseFd(data);
  // The transfer's own reply (426, or 226 when it had already ended) comes first, then the
  // reply to ABOR; "225 no transfer to abort" alone is the whole answer.
  FtpReply first = ReadReply(readTimeoutMs);
  if (first.code == 225) return;
  try {
    // The second reply gets a shorter wait, at most 3 s; a time-out leaves that reply for
    // DrainStale to drop.
    ReadReply(std::min(readTimeoutMs, 3000));
  } catch (const FtpError& e) {
    if (e.kind != FtpError::kTimeout) throw;  // a late reply is dropped before the next command
  }
}

bool FtpClient::Retrieve(const std::string& command, int64_t restOffset,
                         const std::function<bool(const FtpReply&)>& onBegin,
                         const std::function<bool(const char*, size_t)>& onData,
                         const std::function<void()>& onEnd) {
  DrainStale();
  int listener = -1;
  FdGuard listenerGuard{listener};
  // The data channel is set up first so that REST comes right before the transfer command it
  // applies to.
  int data = OpenDataChannel(listener);
  FdGuard dataGuard{data};
  // An offset of 0 still sends REST 0; only a negative offset sends none.
  if (restOffset >= 0) {
    const FtpReply rest = Exchange("REST " + std::to_string(restOffset));
    if (rest.code >= 400 || rest.code == 0)
      throw FtpError(FtpError::kNoRest, "The server refused REST: " + rest.FirstLine());
  }
  FtpReply begin = Exchange(command);
  if (begin.code >= 400 || begin.code == 0) throw FtpError(FtpError::kReply, begin.FirstLine());
  if (begin.code / 100 == 2) {
    // Some servers answer an empty transfer at once, without a preliminary reply.
    if (onEnd) onEnd();
    return true;
  }
  // In active mode the server connects only after its preliminary reply, so the accept waits until
  // now.
  if (data < 0) data = AcceptData(listener);
  CloseFd(listener);
  if (onBegin && !onBegin(begin)) {
    AbortTransfer(data);
    return false;
  }
  // The read buffer is at least 16 KiB, whatever receiveBuffer says.
  readBuffer_.resize(std::max<size_t>(receiveBuffer, 16 * 1024));
  for (;;) {
    // Each wait gets the full read time-out, so only a silence that long fails a transfer, however
    // long the transfer takes.
    if (!WaitFor(data, POLLIN, readTimeoutMs))
      throw FtpError(FtpError::kTimeout, "receive timeout");
    ssize_t n = recv(data, readBuffer_.data(), readBuffer_.size(), 0);
    if (n > 0) {
      if (onData && !onData(readBuffer_.data(), static_cast<size_t>(n))) {
        AbortTransfer(data);
        return false;
      }
    } else if (n == 0) {
      // The server closing the data connection marks the end of the file.
      break;
    } else if (errno != EAGAIN && errno != EINTR) {
      throw FtpError(errno == ECONNRESET ? FtpError::kClosed : FtpError::kSocket,
                     "data connection");
    }
  }
  CloseFd(data);
  // onEnd runs before the final reply is read, so it runs even when that reply then fails.
  if (onEnd) onEnd();
  FtpReply end = ReadReply(readTimeoutMs);
  // 426 and 451: the server ended the data connection before the file's end.
  if (end.code == 426 || end.code == 451) throw FtpError(FtpError::kClosed, end.FirstLine());
  if (end.code >= 400 || end.code == 0) throw FtpError(FtpError::kReply, end.FirstLine());
  return true;
}

}  // namespace halvoreen
