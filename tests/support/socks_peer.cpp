/*
 * Starts SOCKS proxies for tests as child processes, or in process for SOCKS4A, each listening on
 * a free port on 127.0.0.1. DantePeer fills a config template with its folder and port, writes it,
 * and starts danted, waiting for the port to accept connections. MicrosocksPeer passes its
 * address, port and credentials on the command line. SocksPeer creates exactly one backend for its
 * protocol and reports that backend's port in proxy_url.
 */
#include "tests/support/socks_peer.h"

#include <stdexcept>

namespace halvoreen::test {

DantePeer::DantePeer() : dir_("halvoreen-dante") {
  // The port is chosen first because the config and WaitForPort both need it.
  port_ = FreePort();
  std::string config = R"(logoutput: {dir}/danted.log
internal: 127.0.0.1 port = {port}
external: 127.0.0.1
clientmethod: none
socksmethod: none
)";
  if (RunningAsRoot()) {
    // As root danted serves from an unprivileged account; its files are opened before that.
    config += "user.privileged: root\nuser.unprivileged: " + UnprivilegedAccount().name + "\n";
  }
  config += R"(client pass {
  from: 127.0.0.1/32 to: 0.0.0.0/0
  log: error
}
socks pass {
  from: 127.0.0.1/32 to: 0.0.0.0/0
  log: error
}
)";
  WriteText(dir_.file("danted.conf"),
            FillTemplate(config, {{"dir", dir_.path()}, {"port", std::to_string(port_)}}));

  process_ =
      std::make_unique<Process>(std::vector<std::string>{"danted", "-f", dir_.file("danted.conf"),
                                                         "-p", dir_.file("danted.pid"), "-N", "1"},
                                dir_.file("stderr.log"));
  try {
    process_->WaitForPort(port_);
  } catch (const std::exception& error) {
    // The danted log is appended so that a failed start shows the proxy's own explanation.
    throw std::runtime_error(error.what() + log());
  }
}

DantePeer::~DantePeer() { process_.reset(); }

MicrosocksPeer::MicrosocksPeer(const std::string& user, const std::string& password)
    : dir_("halvoreen-microsocks") {
  // microsocks is only chosen for SOCKS5 with a user name, so an empty one is rejected here.
  if (user.empty()) throw std::invalid_argument("MicrosocksPeer needs a user name");
  port_ = FreePort();
  process_ = std::make_unique<Process>(
      std::vector<std::string>{"microsocks", "-i", "127.0.0.1", "-p", std::to_string(port_), "-u",
                               user, "-P", password},
      dir_.file("microsocks.log"));
  process_->WaitForPort(port_);
}

MicrosocksPeer::~MicrosocksPeer() { process_.reset(); }

SocksPeer::SocksPeer(SocksProtocol protocol, const std::string& user, const std::string& password)
    : protocol_(protocol), user_(user), password_(password) {
  // SOCKS5 with a user goes to microsocks; SOCKS4, and SOCKS5 without a user, go to dante.
  if (protocol == SocksProtocol::kSocks4a) {
    socks4a_ = std::make_unique<Socks4Server>();
  } else if (protocol == SocksProtocol::kSocks5 && !user.empty()) {
    microsocks_ = std::make_unique<MicrosocksPeer>(user, password);
  } else {
    dante_ = std::make_unique<DantePeer>();
  }
}

SocksPeer::~SocksPeer() = default;

// Exactly one backend pointer is set by the constructor, so the last line is reached only when
// dante_ holds the proxy.
int SocksPeer::port() const {
  if (socks4a_) return socks4a_->port();
  if (microsocks_) return microsocks_->port();
  return dante_->port();
}

std::string SocksPeer::proxy_url() const {
  std::string scheme = protocol_ == SocksProtocol::kSocks4    ? "socks4://"
                       : protocol_ == SocksProtocol::kSocks4a ? "socks4a://"
                                                              : "socks5://";
  std::string credentials = user_.empty() ? "" : user_ + ":" + password_ + "@";
  return scheme + credentials + "127.0.0.1:" + std::to_string(port());
}

}  // namespace halvoreen::test
