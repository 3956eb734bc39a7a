#pragma once
// FTP servers on 127.0.0.1: a scriptable pyftpdlib server (users, no SIZE, slow transfers) and
// a private vsftpd (anonymous, passive and active mode).

#include <cstddef>
#include <memory>
#include <string>

#include "tests/support/process.h"

namespace halvoreen::test {

// pyftpdlib (tests/support/ftp_server.py under /usr/bin/python3). Paths are those of the served
// folder, which is "/" for every user. RETR replies name the size: "150 Opening BINARY mode data
// connection for a.zip (123456 bytes)."
struct FtpOptions {
  std::string root{};  // folder served
  std::string user{};  // empty: no named user
  std::string password{};
  bool anonymous = true;      // "anonymous" logs in with any password
  bool size_command = true;   // false: SIZE is answered 500 (command not understood)
  bool size_in_reply = true;  // false: the RETR reply carries no size either
  bool rest = true;           // false: REST is answered 500 (no resume)
  std::size_t rate = 0;       // data bytes per second per transfer; 0: unlimited
};

class FtpPeer {
 public:
  using Options = FtpOptions;

  explicit FtpPeer(Options options);
  ~FtpPeer();
  FtpPeer(const FtpPeer&) = delete;
  FtpPeer& operator=(const FtpPeer&) = delete;

  int port() const { return port_; }
  // "ftp://[user:password@]127.0.0.1:<port>" + path, with the named user (percent-encoded)
  // when there is one.
  std::string url(const std::string& path) const;
  // The server's dialogue: every command received and every reply sent.
  std::string log() const { return process_ ? process_->log() : ""; }

 private:
  Options options_;
  TempDir dir_;
  int port_ = 0;
  std::unique_ptr<Process> process_;
};

// vsftpd serving a folder to anonymous users, passive and active mode. It runs as the user who
// runs the test, without chroot: the login folder is the served one, and paths are taken
// relative to it (ftp://host/a/b.zip as libcurl sends it: CWD a, RETR b.zip).
class VsftpdPeer {
 public:
  explicit VsftpdPeer(const std::string& root);
  ~VsftpdPeer();
  VsftpdPeer(const VsftpdPeer&) = delete;
  VsftpdPeer& operator=(const VsftpdPeer&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& path) const;
  std::string log() const { return ReadText(dir_.file("vsftpd.log")); }

 private:
  TempDir dir_;
  int port_ = 0;
  std::unique_ptr<Process> process_;
};

}  // namespace halvoreen::test
