#include "store/proxyimport.h"

#include <algorithm>

#include "store/address.h"
#include "store/inidocument.h"
#include "store/numbers.h"
#include "store/proxylist.h"
#include "store/settings.h"

namespace halvoreen {
namespace {

// Lines written to the file per atomic replacement: few enough that progress reaches the file
// steadily, many enough that a list of thousands is not rewritten thousands of times.
constexpr size_t kBatch = 64;

// ASCII letters only: other bytes may be parts of UTF-8 characters.
std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// The line read as the authority of "http://" + line: the user-information form
// user ":" password "@" host when there is an "@" before the first "/", else the line with the
// type its port implies.
std::string ProxyPart(const std::string& line) {
  const std::string_view authority = std::string_view(line).substr(0, line.find('/'));
  const size_t at = authority.find('@');
  if (at != std::string_view::npos) {
    // The part before the "@" may be a bracketed IPv6 literal with its port.
    const HostPort info = SplitHostPort(authority.substr(0, at));
    const std::string user = BracketedHost(info.host);
    const std::string& password = info.port;
    const HostPort rest = SplitHostPort(authority.substr(at + 1));
    return user + ":" + password + "@" + BracketedHost(rest.host);
  }
  const int port = IntOr(SplitHostPort(authority).port, 0);
  if (port == 21) return line + "@FTP";
  if (port == 1080) return line + "@SOCKS4";
  return line + "@HTTP";
}

}  // namespace

std::vector<std::string> SplitProxyLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t nl = text.find('\n', pos);
    std::string_view line =
        text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  return lines;
}

std::optional<ImportedProxy> ImportedProxyEntry(size_t index, std::string_view typed) {
  // The settings file trims its keys and values: blanks around a line would make a name that
  // never matches its own key again, and duplicates at every import.
  const std::string_view line = TrimBlanks(typed);
  if (line.empty()) return std::nullopt;
  // The stored form has no escaping: "=" would cut the key short, control characters the line.
  const bool storable = std::none_of(line.begin(), line.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return c == '=' || u < 0x20 || u == 0x7f;
  });
  if (!storable) return std::nullopt;
  ImportedProxy entry;
  entry.name = std::to_string(index) + ". " + std::string(line);
  entry.value = Upper(ProxyPart(Upper(line)) + "(^)[11]");
  return entry;
}

bool ImportProxyLines(const std::string& settingsFile, const std::vector<std::string>& lines,
                      const std::function<void(size_t)>& progress) {
  std::vector<std::pair<std::string, std::string>> batch;
  auto flush = [&] {
    if (batch.empty()) return true;
    const bool ok = WriteSettings(settingsFile, kProxyListSection, batch);
    batch.clear();
    return ok;
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    if (progress) progress(i);
    if (auto entry = ImportedProxyEntry(i, lines[i]))
      batch.emplace_back(std::move(entry->name), std::move(entry->value));
    if (batch.size() >= kBatch && !flush()) return false;
  }
  return flush();
}

}  // namespace halvoreen
