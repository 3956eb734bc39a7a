#pragma once
// Command-line options of halvoreen-get.

#include <optional>
#include <string>
#include <vector>

namespace halvoreen {

struct GetOptions {
  std::string url;
  std::optional<int> connections;
  std::optional<std::string> dir;
  std::optional<std::string> name;
  std::optional<std::string> proxy;
  std::optional<int> timeout;
  std::optional<int> delay;
  std::optional<int> buffer;
  std::optional<std::string> referer;
  std::optional<std::string> userAgent;
  bool verbose = false;
  bool quiet = false;
  bool help = false;
  // url is then the address or the local file of a finished job whose zip archive is repaired.
  bool fixZip = false;
};

// Parses argv; on a bad option or value returns nullopt with the reason in error.
std::optional<GetOptions> ParseGetOptions(const std::vector<std::string>& args, std::string& error);
std::string GetUsage();

}  // namespace halvoreen
