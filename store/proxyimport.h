#pragma once
// Proxy import: a text of proxy lines ("address:port" or "address:port@type", one a line)
// becomes entries of the proxy list, each named after its line's index and text, upper-cased,
// with no user or password and both flags set.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvoreen {

struct ImportedProxy {
  std::string name;   // "<index>. <line as read>"
  std::string value;  // upper-cased proxy part + "(^)[11]"
};

// The lines of a text split at LF with a CR before it dropped; a last line without a line end
// counts, nothing after a final line end does.
std::vector<std::string> SplitProxyLines(std::string_view text);
// The entry for line index (0-based over every line, empty ones included), blanks around the
// line dropped; nothing for an empty or blank line, nor for one the settings file cannot hold
// ("=" or a control character in it). "a:21" gets the type FTP, "a:1080" SOCKS4, any other or no
// port HTTP; a line with "@" keeps the text after it (up to ":" or "/") as its type.
std::optional<ImportedProxy> ImportedProxyEntry(size_t index, std::string_view line);

// Writes the entries of every non-empty line to section "ProxyList", replacing entries of the
// same name and leaving the others alone. progress(i) runs before line i is handled (the caller
// shows and serves its window there). Entries reach the file in small atomic batches. False
// when the settings file cannot be written.
bool ImportProxyLines(const std::string& settingsFile, const std::vector<std::string>& lines,
                      const std::function<void(size_t)>& progress = {});

}  // namespace halvoreen
