#pragma once
// The proxy list as its editor sees it: section "ProxyList" of the settings file, one line
// name=host:port@type(user^password)[NP] per entry, read the way the list shows it (each
// delimiter at its last occurrence; the connections read the first one, see workers/proxy.h),
// checked before it is stored, stored, renamed and deleted at once, plus the editor's column
// widths.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace halvoreen {

inline constexpr std::string_view kProxyListSection = "ProxyList";
inline constexpr std::string_view kProxyListWidthSection = "ProxyListWidth";
inline constexpr int kProxyListColumns = 8;

// The type texts, in the order the type chooser offers them.
inline constexpr std::array<std::string_view, 9> kProxyTypes = {
    "Direct Connection", "FTP",    "FTP <SITE>", "FTP <OPEN>", "HTTP",
    "HTTP <CONNECT>",    "SOCKS4", "SOCKS4A",    "SOCKS5"};

struct ProxyListEntry {
  std::string name;
  std::string host;
  std::string port;
  std::string type;
  std::string user;
  std::string password;
  bool noCache = true;
  bool passive = true;

  bool operator==(const ProxyListEntry&) const = default;
};

// host ":" port "@" type "(" user "^" password ")" "[" N P "]", nothing escaped.
std::string ProxyListValue(const ProxyListEntry& entry);
// The list's reading of a stored line: each field between the last occurrences of its
// delimiters (empty when one is missing or they are out of order); the flags are the two
// characters after the last "[", "1" meaning set.
ProxyListEntry ReadProxyListEntry(std::string_view name, std::string_view value);
// Every entry of section "ProxyList" in file order.
std::vector<ProxyListEntry> ReadProxyList(const std::string& settingsFile);

// Why an entry cannot be stored. The stored form has no escaping, so a field holding a
// delimiter would be read back differently (and differently by the list and the connections),
// and a name that the settings file cannot hold as a key would change other lines' meaning.
enum class ProxyEntryProblem {
  kNone,
  kEmptyName,         // no name, or only blanks
  kNameNotAKey,       // "=" anywhere, or a leading "[" or ";" (section header, comment)
  kReservedName,      // "Direct Connection" stands for no proxy and is never stored
  kControlCharacter,  // a line break or other control character in any field
  kDelimiterInField,  // one of : @ ( ^ ) [ ] in host, port, user or password
  kBadPort,           // the port, when given, is not a whole number from 1 to 65535
  kUnknownType,       // not one of kProxyTypes
};
ProxyEntryProblem CheckProxyListEntry(const ProxyListEntry& entry);
// The message for a problem, in English (the caller translates it).
std::string_view ProxyEntryProblemText(ProxyEntryProblem problem);

// Stores the entry under entry.name in one atomic write. editedName is the name the entry had
// when its edit began (empty for a new entry): a different name is removed first, so a renamed
// entry moves to the end of the section and an entry of the new name is replaced. The same name
// keeps its place. Names compare without case, as the settings file's keys do.
bool StoreProxyListEntry(const std::string& settingsFile, std::string_view editedName,
                         const ProxyListEntry& entry);
bool DeleteProxyListEntry(const std::string& settingsFile, std::string_view name);

// Column widths of the list (section "ProxyListWidth", keys COLWIDTHS0..7): "100" when a key is
// missing or not a number; written as absolute values.
std::vector<int> ReadProxyListWidths(const std::string& settingsFile);
bool WriteProxyListWidths(const std::string& settingsFile, const std::vector<int>& widths);

}  // namespace halvoreen
