/*
 * Runs the Python script as a child process and talks to it only through files in a private temp
 * directory: the port file it writes, a "clean" flag file, and its request log.
 */
#include "tests/support/corrupting_server.h"

#include <sstream>

namespace halvoreen::test {

CorruptingServer::CorruptingServer(const std::string& upstreamBase,
                                   const std::vector<int64_t>& offsets) {
  // The script reads its arguments by position: port file, upstream base, clean flag file, request
  // log, then one offset per damaged byte.
  std::vector<std::string> args = {
      "python3",          std::string(HALVOREEN_SOURCE_DIR) + "/tests/support/corrupting_server.py",
      dir_.file("port"),  upstreamBase,
      dir_.file("clean"), dir_.file("requests.log")};
  for (int64_t offset : offsets) args.push_back(std::to_string(offset));
  process_ = std::make_unique<Process>(args, dir_.file("server.log"));
  // Blocks until the script has written its port, which url() needs.
  port_ = process_->WaitForPortFile(dir_.file("port"));
}

CorruptingServer::~CorruptingServer() { process_->Stop(); }

std::string CorruptingServer::url(const std::string& path) const {
  // Adds a slash only when path does not start with one: "" gives ".../" and "big.zip" gives
  // "/big.zip".
  return "http://127.0.0.1:" + std::to_string(port_) + (path.empty() || path[0] != '/' ? "/" : "") +
         path;
}

void CorruptingServer::StopCorrupting() { WriteText(dir_.file("clean"), "1"); }

std::vector<ServedRequest> CorruptingServer::requests() const {
  std::vector<ServedRequest> out;
  std::istringstream in(ReadText(dir_.file("requests.log")));
  ServedRequest r;
  std::string stage;
  // Each log line holds six whitespace-separated fields, and reading stops at the first line that
  // fails to parse. Every field of the reused r is overwritten for each line.
  while (in >> r.method >> r.range >> r.status >> r.first >> r.sent >> stage) {
    r.clean = stage == "clean";
    out.push_back(r);
  }
  return out;
}

}  // namespace halvoreen::test
