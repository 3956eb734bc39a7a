#pragma once
// Hostile peers on 127.0.0.1. An HTTP server (tests/support/hostile_http.py) that serves one file
// the way an unusual or hostile server does, chosen by mode, and records every request it answered.

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace halvoreen::test {

class HostileHttpPeer {
 public:
  // One request as the peer saw it: path, headers (names in lower case), body bytes sent.
  struct Seen {
    std::string path;
    std::map<std::string, std::string> headers;
    std::size_t sent = 0;
  };

  // mode: ranges, early-close, capped, chunked206, chunked200, bad-range, loop, other-scheme,
  // huge-header, absurd-size, no-ranges, no-length (see the script). cut: the mode's figure.
  HostileHttpPeer(const std::string& mode, const std::string& content, std::size_t cut = 100000);
  ~HostileHttpPeer();
  HostileHttpPeer(const HostileHttpPeer&) = delete;
  HostileHttpPeer& operator=(const HostileHttpPeer&) = delete;

  int port() const { return port_; }
  // "http://" + authority + "127.0.0.1:<port>" + path; authority is e.g. "user:pw@".
  std::string url(const std::string& path, const std::string& userInfo = "") const;
  std::vector<Seen> requests() const;

 private:
  TempDir dir_;
  int port_ = 0;
  std::unique_ptr<Process> process_;
};

// A scripted FTP control connection (tests/support/hostile_ftp.py): endless-multiline,
// endless-line or hostile-pasv. log() lists the commands received, "CONNECT" for each session.
class HostileFtpPeer {
 public:
  explicit HostileFtpPeer(const std::string& mode);
  ~HostileFtpPeer();
  HostileFtpPeer(const HostileFtpPeer&) = delete;
  HostileFtpPeer& operator=(const HostileFtpPeer&) = delete;

  std::string url(const std::string& path) const;
  std::string log() const;

 private:
  TempDir dir_;
  int port_ = 0;
  std::unique_ptr<Process> process_;
};

}  // namespace halvoreen::test
