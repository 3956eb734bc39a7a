/*
 * Runs a SOCKS4/4A CONNECT handshake on each accepted connection, records what the client asked
 * for, and then relays bytes between client and target until either side ends. Serve reads the
 * fixed 8-byte head, the NUL-terminated user id and, for 4A, the host name; it connects only for
 * version 4 with command 1, and it records the request under mutex_ whether or not it was granted.
 * Relay then copies data both ways.
 */
#include "tests/support/socks4_server.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace halvoreen::test {

namespace {

constexpr std::size_t kMaxField = 512;

// Connects to host:port over IPv4; -1 on failure.
int ConnectTo(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return -1;
  int fd = -1;
  for (addrinfo* it = found; it && fd < 0; it = it->ai_next) {
    fd = socket(it->ai_family, it->ai_socktype | SOCK_CLOEXEC, it->ai_protocol);
    if (fd >= 0 && connect(fd, it->ai_addr, it->ai_addrlen) != 0) {
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  return fd;
}

}  // namespace

Socks4Server::Socks4Server()
    : service_(std::make_unique<TcpService>([this](int fd, int) { Serve(fd); })) {}

Socks4Server::~Socks4Server() { service_->Stop(); }

std::vector<SocksRequest> Socks4Server::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void Socks4Server::Serve(int fd) {
  auto read_byte = [&](unsigned char& byte) {
    return service_->WaitReadable(fd) && recv(fd, &byte, 1, 0) == 1;
  };
  auto read_text = [&](std::string& text) {
    unsigned char byte;
    while (read_byte(byte)) {
      if (byte == 0) return true;
      // A field longer than kMaxField bytes without its NUL ends the connection and records
      // nothing.
      if (text.size() >= kMaxField) return false;
      text.push_back(static_cast<char>(byte));
    }
    return false;
  };

  unsigned char head[8];
  for (unsigned char& byte : head) {
    if (!read_byte(byte)) return;
  }
  // Version 4, command 1 (CONNECT); others are refused.
  SocksRequest request;
  // The port arrives big-endian: bytes 0x1F 0x90 give 8080.
  request.port = head[2] << 8 | head[3];
  if (!read_text(request.user_id)) return;
  // The address 0.0.0.x with x nonzero marks SOCKS4A, so a host name follows the user id.
  request.socks4a = head[4] == 0 && head[5] == 0 && head[6] == 0 && head[7] != 0;
  if (request.socks4a) {
    if (!read_text(request.host)) return;
  } else {
    char dotted[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, head + 4, dotted, sizeof dotted);
    request.host = dotted;
  }

  int target = -1;
  if (head[0] == 4 && head[1] == 1) target = ConnectTo(request.host, request.port);
  request.granted = target >= 0;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
  }
  // The first reply byte is 0, and the second is 0x5A when the target was reached and 0x5B when it
  // was not; a refused client gets this reply and then its connection ends.
  const char reply[8] = {0, static_cast<char>(request.granted ? 0x5A : 0x5B), 0, 0, 0, 0, 0, 0};
  if (service_->SendAll(fd, reply, sizeof reply) && target >= 0) Relay(fd, target);
  // Only the target is closed here; TcpService closes the client socket once Serve returns.
  if (target >= 0) close(target);
}

void Socks4Server::Relay(int client, int target) {
  char buffer[16384];
  while (!service_->stopping()) {
    pollfd ends[2] = {{client, POLLIN, 0}, {target, POLLIN, 0}};
    // The 50 ms limit lets the loop notice stopping() even when neither side sends anything.
    int ready = poll(ends, 2, 50);
    if (ready < 0 && errno != EINTR) return;
    for (int side = 0; side < 2 && ready > 0; ++side) {
      if (!ends[side].revents) continue;
      ssize_t got = recv(ends[side].fd, buffer, sizeof buffer, 0);
      // End of stream or an error on either side ends the relay in both directions.
      if (got <= 0) return;
      if (!service_->SendAll(ends[1 - side].fd, buffer, static_cast<std::size_t>(got))) return;
    }
  }
}

}  // namespace halvoreen::test
