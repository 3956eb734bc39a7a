#pragma once
// A private squid HTTP proxy on 127.0.0.1: no cache, CONNECT to any port, ftp:// fetched for
// HTTP clients, and optionally basic proxy authentication with one user.

#include <memory>
#include <string>

#include "tests/support/process.h"

namespace halvoreen::test {

struct SquidOptions {
  std::string user{};  // empty: no authentication
  std::string password{};
};

class SquidPeer {
 public:
  using Options = SquidOptions;

  SquidPeer() : SquidPeer(Options{}) {}
  explicit SquidPeer(Options options);
  ~SquidPeer();
  SquidPeer(const SquidPeer&) = delete;
  SquidPeer& operator=(const SquidPeer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>"
  std::string proxy_url() const;
  // One line per request handled, e.g. "... TCP_TUNNEL/200 ... CONNECT 127.0.0.1:8080 user ...".
  // A line is written when its transaction ends, for a tunnel a moment after the client has
  // closed it: wait for it with WaitUntil.
  std::string access_log() const { return ReadText(dir_.file("access.log")); }

 private:
  void RemoveSharedMemory() const;

  Options options_;
  TempDir dir_;
  int port_ = 0;
  std::string service_name_;
  std::unique_ptr<Process> process_;
};

}  // namespace halvoreen::test
