#pragma once
// What the extension asks of halvoreen-nm-host, and the host's answers, as JSON:
//   {"kind": "link", "url": ..., "comment": ..., "referer": ...}
//   {"kind": "list", "referer": ..., "links": [{"url": ..., "comment": ...}, ...]}
// become the single-address and the address-list text of the hand-off channel. Answers are
//   {"ok": true, "result": "opened"} or {"ok": false, "result": ..., "error": ...}.

#include <string>

namespace halvoreen {

struct HostRequest {
  bool valid = false;
  std::string text{};   // the hand-off text when valid
  std::string error{};  // why not, otherwise
};

HostRequest ParseHostRequest(const std::string& json);

std::string HostAnswer(bool ok, const std::string& result,
                       const std::string& error = std::string());

}  // namespace halvoreen
