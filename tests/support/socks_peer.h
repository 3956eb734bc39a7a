#pragma once
// SOCKS proxies on 127.0.0.1: dante for SOCKS4 and SOCKS5 without authentication, microsocks
// for SOCKS5 with user name and password, and SocksPeer choosing the right one per protocol.
// Dante has no SOCKS4A (it takes the marker address 0.0.0.x literally), so SOCKS4A is served
// by the in-process Socks4Server.

#include <memory>
#include <string>

#include "tests/support/process.h"
#include "tests/support/socks4_server.h"

namespace halvoreen::test {

// danted: SOCKS4 and SOCKS5 without authentication, for clients on 127.0.0.1 (any target).
class DantePeer {
 public:
  DantePeer();
  ~DantePeer();
  DantePeer(const DantePeer&) = delete;
  DantePeer& operator=(const DantePeer&) = delete;

  int port() const { return port_; }
  std::string log() const { return ReadText(dir_.file("danted.log")); }

 private:
  TempDir dir_;
  int port_ = 0;
  std::unique_ptr<Process> process_;
};

// microsocks: SOCKS5 that requires the given user name and password.
class MicrosocksPeer {
 public:
  MicrosocksPeer(const std::string& user, const std::string& password);
  ~MicrosocksPeer();
  MicrosocksPeer(const MicrosocksPeer&) = delete;
  MicrosocksPeer& operator=(const MicrosocksPeer&) = delete;

  int port() const { return port_; }

 private:
  TempDir dir_;
  int port_ = 0;
  std::unique_ptr<Process> process_;
};

enum class SocksProtocol { kSocks4, kSocks4a, kSocks5 };

// A SOCKS proxy for one protocol: SOCKS4 and SOCKS5 by dante, SOCKS5 with a user name by
// microsocks, SOCKS4A by Socks4Server.
class SocksPeer {
 public:
  explicit SocksPeer(SocksProtocol protocol, const std::string& user = "",
                     const std::string& password = "");
  ~SocksPeer();
  SocksPeer(const SocksPeer&) = delete;
  SocksPeer& operator=(const SocksPeer&) = delete;

  int port() const;
  // "socks4://", "socks4a://" or "socks5://" + "user:password@" when set + "127.0.0.1:<port>".
  std::string proxy_url() const;
  // The SOCKS4A server, for its record of requests; null for the other protocols.
  const Socks4Server* socks4a() const { return socks4a_.get(); }

 private:
  SocksProtocol protocol_;
  std::string user_, password_;
  std::unique_ptr<DantePeer> dante_;
  std::unique_ptr<MicrosocksPeer> microsocks_;
  std::unique_ptr<Socks4Server> socks4a_;
};

}  // namespace halvoreen::test
