#pragma once
// FTP peers beyond the plain servers of ftp_peer.h, on 127.0.0.1: a scripted FTP proxy for the
// USER, SITE and OPEN modes that records what the client said, a real FTP proxy (ftp-proxy,
// USER mode only), and a server that misbehaves on purpose.

#include <memory>
#include <string>

#include "tests/support/process.h"

namespace halvoreen::test {

// tests/support/ftp_proxy.py: mode "user", "site" or "open"; with a proxy user the client must
// log in to the proxy first. log() holds "C: " lines (client commands), "S: " lines (proxy
// answers) and "VIOLATION: " lines for anything said out of form.
struct FtpProxyOptions {
  std::string mode = "user";
  std::string user{};
  std::string password{};
};

class FtpProxyPeer {
 public:
  explicit FtpProxyPeer(FtpProxyOptions options);
  ~FtpProxyPeer();
  FtpProxyPeer(const FtpProxyPeer&) = delete;
  FtpProxyPeer& operator=(const FtpProxyPeer&) = delete;

  int port() const { return port_; }
  std::string log() const { return process_ ? process_->log() : ""; }

 private:
  TempDir dir_;
  int port_ = 0;
  std::unique_ptr<Process> process_;
};

// ftp-proxy from the proxy suite, standalone: "USER user@host:port" picks the server.
class ProxySuitePeer {
 public:
  ProxySuitePeer();
  ~ProxySuitePeer();
  ProxySuitePeer(const ProxySuitePeer&) = delete;
  ProxySuitePeer& operator=(const ProxySuitePeer&) = delete;

  static bool Available();
  int port() const { return port_; }
  std::string log() const {
    return ReadText(dir_.file("ftp-proxy.log")) + (process_ ? process_->log() : "");
  }

 private:
  TempDir dir_;
  int port_ = 0;
  std::unique_ptr<Process> process_;
};

// tests/support/ftp_quirks_server.py: anonymous pyftpdlib serving root, with one misbehaviour.
struct QuirkyFtpOptions {
  std::string root{};
  int dropAfterAbort = 0;  // close the control connection after the N-th ABOR; 0: never
  bool noList = false;     // refuse listings
  int idleTimeout = 300;   // seconds before an idle control connection is closed
};

class QuirkyFtpPeer {
 public:
  explicit QuirkyFtpPeer(QuirkyFtpOptions options);
  ~QuirkyFtpPeer();
  QuirkyFtpPeer(const QuirkyFtpPeer&) = delete;
  QuirkyFtpPeer& operator=(const QuirkyFtpPeer&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& path) const;
  std::string log() const { return process_ ? process_->log() : ""; }

 private:
  TempDir dir_;
  int port_ = 0;
  std::unique_ptr<Process> process_;
};

}  // namespace halvoreen::test
