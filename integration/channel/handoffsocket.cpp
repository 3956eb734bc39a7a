/*
 * Locates the per-user hand-off folder and sends one frame through the Unix socket in it.
 * HandOffFolder picks the base folder from the environment. PrepareHandOffFolder serves the side
 * that creates the folder, and SendHandOff the side that connects. SendHandOff checks the folder
 * and the listener's user id before anything is written. It then sends the frame and reads the
 * one-byte reply on a non-blocking socket, using poll to wait up to a single deadline fixed at the
 * start.
 */
#include "integration/channel/handoffsocket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace halvoreen {
namespace {

using Clock = std::chrono::steady_clock;

std::string EnvFolder(const char* name) {
  const char* value = std::getenv(name);
  // Unset or relative values are ignored, so the next choice applies.
  if (!value || value[0] != '/') return {};
  std::string folder(value);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string ErrnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Closes the descriptor when it goes out of scope.
struct Descriptor {
  int fd = -1;
  explicit Descriptor(int f) : fd(f) {}
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
  // Copying is forbidden, so each descriptor is closed exactly once.
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
};

int MillisLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  // Never negative: poll would wait without end on a negative timeout, and 0 after the deadline
  // makes it return at once.
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

bool WaitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int n = poll(&p, 1, MillisLeft(deadline));
    if (n > 0) return true;
    if (n == 0) return false;
    // An interrupted poll is retried with the time then left; any other error counts as not ready.
    if (errno != EINTR) return false;
  }
}

}  // namespace

std::string HandOffFolder() {
  std::string base = EnvFolder("XDG_RUNTIME_DIR");
  if (base.empty()) base = EnvFolder("TMPDIR");
  if (base.empty()) base = "/tmp";
  return base + "/halvoreen-" + std::to_string(geteuid());
}

std::string HandOffSocketPath() { return HandOffFolder() + "/Pellorin"; }

bool PrepareHandOffFolder(const std::string& folder, std::string& error) {
  // An existing folder is accepted here and checked below; the umask can only narrow the mode
  // 0700.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    error = ErrnoText(("cannot create " + folder).c_str());
    return false;
  }
  // O_NOFOLLOW makes a symbolic link fail to open, and fstat on the open descriptor checks the
  // folder that was actually opened rather than whatever the name points to later.
  const Descriptor dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (dir.fd < 0 || fstat(dir.fd, &st) != 0) {
    error = ErrnoText(("cannot open the folder " + folder).c_str());
    return false;
  }
  if (st.st_uid != geteuid()) {
    error = folder + " belongs to another user";
    return false;
  }
  // Group or other permission bits, as in 0755, are removed; a folder already at 0700 is left
  // alone.
  if ((st.st_mode & 0077) != 0 && fchmod(dir.fd, 0700) != 0) {
    error = ErrnoText(("cannot close " + folder + " to other users").c_str());
    return false;
  }
  return true;
}

HandOffSendResult SendHandOff(const std::string& path, HandOffKind kind, std::string_view payload,
                              std::chrono::milliseconds timeout) {
  using Status = HandOffSendResult::Status;
  HandOffSendResult result;
  // Sending and waiting for the answer share this one deadline.
  const Clock::time_point deadline = Clock::now() + timeout;
  if (payload.size() > kHandOffMaxPayload) {
    result.error = "the message is larger than the program accepts";
    return result;
  }
  // The folder must be this user's own: in a shared /tmp another user could have made it first
  // and listen there for what is meant for this user's program.
  const std::string folder = path.substr(0, path.rfind('/'));
  struct stat st {};
  // lstat is used rather than stat, so a link standing in place of the folder is not followed and
  // fails the directory test below.
  if (lstat(folder.c_str(), &st) != 0) {
    result.status = Status::kNoListener;
    result.error = ErrnoText(folder.c_str());
    return result;
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 0077) != 0) {
    result.status = Status::kUnsafe;
    result.error = folder + " is not a private folder of this user";
    return result;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path needs room for the terminating zero, which the copy below includes.
  if (path.size() >= sizeof(address.sun_path)) {
    result.error = "the socket path is too long: " + path;
    return result;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  // Non-blocking from the start: a listener that stopped accepting must not hang the sender.
  const Descriptor socket_fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (socket_fd.fd < 0) {
    result.error = ErrnoText("socket");
    return result;
  }
  if (connect(socket_fd.fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    // ENOENT means no socket file exists; ECONNREFUSED means a socket file exists but no program
    // is listening on it.
    const bool absent = errno == ENOENT || errno == ECONNREFUSED;
    result.status = absent ? Status::kNoListener : Status::kFailed;
    result.error = ErrnoText(("connect " + path).c_str());
    return result;
  }
  ucred peer{};
  socklen_t size = sizeof(peer);
  // SO_PEERCRED gives the credentials of the process at the other end of the connection.
  if (getsockopt(socket_fd.fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
      peer.uid != geteuid()) {
    result.status = Status::kUnsafe;
    result.error = "the program listening at " + path + " runs under another user";
    return result;
  }
  const std::string frame = EncodeHandOffFrame(kind, payload);
  std::size_t sent = 0;
  while (sent < frame.size()) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE that would end the
    // process.
    const ssize_t n = send(socket_fd.fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (!WaitFor(socket_fd.fd, POLLOUT, deadline)) {
        result.error = "the program did not take the message in time";
        return result;
      }
    } else {
      result.status = Status::kRefused;
      result.error = ErrnoText("send");
      return result;
    }
  }
  for (;;) {
    char answer = 0;
    const ssize_t n = recv(socket_fd.fd, &answer, 1, 0);
    if (n == 1) {
      result.status = Status::kAnswered;
      result.reply = static_cast<HandOffReply>(answer);
      return result;
    }
    // A close before the one-byte reply (n == 0) or a real error means the frame was not answered.
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
      result.status = Status::kRefused;
      result.error = "the program refused the message";
      return result;
    }
    if (!WaitFor(socket_fd.fd, POLLIN, deadline)) {
      result.error = "the program did not answer in time";
      return result;
    }
  }
}

}  // namespace halvoreen
