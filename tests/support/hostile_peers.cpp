/*
 * Runs hostile HTTP and FTP peers as Python child processes on 127.0.0.1. Each peer has its own
 * temporary folder holding the served content, the port file and the log its script writes.
 * requests() reads the HTTP peer's request log back one line per request. It finds values by
 * searching for fixed key texts rather than parsing JSON.
 */
#include "tests/support/hostile_peers.h"

#include <sstream>

#include "tests/support/sandbox.h"

namespace halvoreen::test {
namespace {

// The value of "key": "..." in a JSON line written by the peer (its strings hold no quotes
// the tests look at).
std::string JsonString(const std::string& text, std::size_t from) {
  // Copies from just after the opening quote up to the next unescaped quote. A backslash makes the
  // character after it literal, so \" adds a quote and the string goes on.
  std::string out;
  for (std::size_t i = from; i < text.size() && text[i] != '"'; ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

}  // namespace

HostileHttpPeer::HostileHttpPeer(const std::string& mode, const std::string& content,
                                 std::size_t cut)
    : dir_("halvoreen-hostile") {
  WriteFile(dir_.file("content"), content);
  process_ = std::make_unique<Process>(
      std::vector<std::string>{"/usr/bin/python3",
                               HALVOREEN_SOURCE_DIR "/tests/support/hostile_http.py", "--port-file",
                               dir_.file("port"), "--file", dir_.file("content"), "--mode", mode,
                               "--log", dir_.file("requests.log"), "--cut", std::to_string(cut)},
      dir_.file("peer.log"), EnvList{{"PYTHONUNBUFFERED", "1"}});
  port_ = process_->WaitForPortFile(dir_.file("port"));
}

HostileHttpPeer::~HostileHttpPeer() { process_.reset(); }

std::string HostileHttpPeer::url(const std::string& path, const std::string& userInfo) const {
  return "http://" + userInfo + "127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<HostileHttpPeer::Seen> HostileHttpPeer::requests() const {
  std::vector<Seen> out;
  std::istringstream lines(ReadText(dir_.file("requests.log")));
  for (std::string line; std::getline(lines, line);) {
    Seen seen;
    // 9 is the length of "path": " (with the quote), so the copy starts inside the value.
    if (auto at = line.find("\"path\": \""); at != std::string::npos)
      seen.path = JsonString(line, at + 9);
    // 8 skips "sent": and its space. stoull reads the digits and stops at the comma or brace that
    // follows.
    if (auto at = line.find("\"sent\": "); at != std::string::npos)
      seen.sent = std::stoull(line.substr(at + 8));
    // Only these three headers are picked out. One that is absent from the line stays absent from
    // the map.
    for (const char* name : {"range", "referer", "authorization"}) {
      const std::string key = std::string("\"") + name + "\": \"";
      if (auto at = line.find(key); at != std::string::npos)
        seen.headers[name] = JsonString(line, at + key.size());
    }
    // Every log line yields one Seen, even a line where no key was found.
    out.push_back(std::move(seen));
  }
  return out;
}

HostileFtpPeer::HostileFtpPeer(const std::string& mode) : dir_("halvoreen-hostile-ftp") {
  process_ = std::make_unique<Process>(
      std::vector<std::string>{
          "/usr/bin/python3", HALVOREEN_SOURCE_DIR "/tests/support/hostile_ftp.py", "--port-file",
          dir_.file("port"), "--mode", mode, "--log", dir_.file("commands.log")},
      dir_.file("peer.log"), EnvList{{"PYTHONUNBUFFERED", "1"}});
  port_ = process_->WaitForPortFile(dir_.file("port"));
}

HostileFtpPeer::~HostileFtpPeer() { process_.reset(); }

std::string HostileFtpPeer::url(const std::string& path) const {
  return "ftp://127.0.0.1:" + std::to_string(port_) + path;
}

std::string HostileFtpPeer::log() const { return ReadText(dir_.file("commands.log")); }

}  // namespace halvoreen::test
