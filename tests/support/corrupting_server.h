#pragma once
// A scripted HTTP server on 127.0.0.1 (tests/support/corrupting_server.py) in front of another
// server: correct answers, 206 replies included, with the bytes at chosen file offsets inverted
// until StopCorrupting, and a log of every request with the file range it was served.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace halvoreen::test {

struct ServedRequest {
  std::string method;
  std::string range;  // the Range header, "-" without one
  int status = 0;
  int64_t first = 0;   // file offset of the first body byte
  int64_t sent = 0;    // body bytes written before the client went away
  bool clean = false;  // arrived after StopCorrupting
  // The size probe of the HTTP worker asks for two bytes only.
  bool probe() const { return range == "bytes=1-2"; }
};

class CorruptingServer {
 public:
  // upstreamBase: "http://127.0.0.1:<port>"; requests go there with the same path.
  CorruptingServer(const std::string& upstreamBase, const std::vector<int64_t>& offsets);
  ~CorruptingServer();
  CorruptingServer(const CorruptingServer&) = delete;
  CorruptingServer& operator=(const CorruptingServer&) = delete;

  std::string url(const std::string& path) const;
  // From now on every byte passes unchanged.
  void StopCorrupting();
  // Requests that have ended, in the order they ended.
  std::vector<ServedRequest> requests() const;

 private:
  TempDir dir_{"halvoreen-corrupt"};
  int port_ = 0;
  std::unique_ptr<Process> process_;
};

}  // namespace halvoreen::test
