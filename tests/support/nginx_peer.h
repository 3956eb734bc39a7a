#pragma once
// A private nginx on 127.0.0.1 serving a folder with range support: at "/" at full speed and
// at "/limited/" at a fixed rate per connection; optionally over https with a certificate
// made at start.

#include <cstddef>
#include <memory>
#include <string>

#include "tests/support/process.h"

namespace halvoreen::test {

struct NginxOptions {
  std::string root{};              // folder served
  std::size_t limit_rate = 65536;  // bytes per second per connection under /limited/
  bool https = false;
  // https with this certificate (PEM) and key instead of one made at start.
  std::string certificate{};
  std::string key{};
};

class NginxPeer {
 public:
  using Options = NginxOptions;

  explicit NginxPeer(Options options);
  ~NginxPeer();
  NginxPeer(const NginxPeer&) = delete;
  NginxPeer& operator=(const NginxPeer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" (or https) + path; a "/" is put in front of a path without one.
  std::string url(const std::string& path) const;
  // The self-signed certificate (PEM) of an https peer, to be named in CURL_CA_BUNDLE; it is
  // valid for 127.0.0.1 and localhost. Empty for http, or the given certificate.
  const std::string& ca_file() const { return ca_file_; }
  std::string access_log() const { return ReadText(dir_.file("access.log")); }
  // Ends the server (its port refuses connections), and starts it again on the same port (once
  // it accepts connections): an outage of the network as a client meets it.
  void Stop();
  void Start();

 private:
  Options options_;
  TempDir dir_;
  int port_ = 0;
  std::string ca_file_;
  std::unique_ptr<Process> process_;
};

}  // namespace halvoreen::test
