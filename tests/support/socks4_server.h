#pragma once
// An in-process SOCKS4 and SOCKS4A proxy on 127.0.0.1 (CONNECT only, no user check) that
// records what each client asked for, so a test can tell a name resolved by the proxy (4A)
// from an address resolved by the client (4).

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/tcp_service.h"

namespace halvoreen::test {

struct SocksRequest {
  bool socks4a = false;  // the client sent a host name for the proxy to resolve
  std::string host{};    // that name, or the dotted address of a plain SOCKS4 request
  int port = 0;
  std::string user_id{};
  bool granted = false;  // the proxy reached the target
};

class Socks4Server {
 public:
  Socks4Server();
  ~Socks4Server();
  Socks4Server(const Socks4Server&) = delete;
  Socks4Server& operator=(const Socks4Server&) = delete;

  int port() const { return service_->port(); }
  std::vector<SocksRequest> requests() const;
  void Stop() { service_->Stop(); }

 private:
  void Serve(int fd);
  void Relay(int client, int target);

  mutable std::mutex mutex_;
  std::vector<SocksRequest> requests_;
  std::unique_ptr<TcpService> service_;  // last: its threads use the members above
};

}  // namespace halvoreen::test
