#pragma once
// An FTP server that records every command line it receives (tests/support/recording_ftp.py):
// one file under one name, passive data connections, any login; commands that change files are
// answered as done, so that the record shows whatever a client was made to send.

#include <memory>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace halvoreen::test {

class RecordingFtpPeer {
 public:
  // Serves content as name (in any folder).
  RecordingFtpPeer(const std::string& content, const std::string& name);
  ~RecordingFtpPeer();
  RecordingFtpPeer(const RecordingFtpPeer&) = delete;
  RecordingFtpPeer& operator=(const RecordingFtpPeer&) = delete;

  int port() const { return port_; }
  // "ftp://" + userInfo + "127.0.0.1:<port>" + path; userInfo is e.g. "user:pw@".
  std::string url(const std::string& path, const std::string& userInfo = "") const;
  // Every line received, in order, as the server read it (up to a LF, without the line end;
  // other control characters as \xHH); "CONNECT" begins each session.
  std::vector<std::string> lines() const;
  // The lines whose command (the text before the first blank, in any case) is verb.
  std::vector<std::string> commands(const std::string& verb) const;

 private:
  TempDir dir_;
  int port_ = 0;
  std::unique_ptr<Process> process_;
};

}  // namespace halvoreen::test
