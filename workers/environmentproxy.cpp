/*
 * Works out which proxy, if any, the environment names for an address. The address's scheme picks
 * "<scheme>_proxy", then "all_proxy", each tried in lower case and then upper case with empty
 * values counting as unset. A matching no_proxy entry for the address's host cancels it. The
 * chosen value is then parsed into a ProxyEntry: its type from an optional scheme, credentials
 * before the last '@', the host (brackets of an IPv6 literal removed) and a port.
 */
#include "workers/environmentproxy.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "store/inidocument.h"
#include "store/numbers.h"

namespace halvoreen {
namespace {

std::string Lower(std::string_view text) {
  std::string s(text);
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

const char* Variable(const EnvironmentLookup& lookup, const std::string& lowerName) {
  // An empty value is treated like an unset one, so the upper-case name is tried next.
  if (const char* v = lookup(lowerName.c_str()); v && *v) return v;
  const std::string upper = [&] {
    std::string s = lowerName;
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  }();
  if (const char* v = lookup(upper.c_str()); v && *v) return v;
  return nullptr;
}

// The host of an address: between "://" (and any "user@") and the port or path; an IPv6
// literal without its brackets.
std::string HostOf(std::string_view address) {
  // Without "://" the whole address is taken as the authority.
  size_t start = address.find("://");
  start = start == std::string_view::npos ? 0 : start + 3;
  const size_t end = std::min(address.find_first_of("/?#", start), address.size());
  std::string_view authority = address.substr(start, end - start);
  // rfind, so an '@' inside the user information does not end the host early.
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);
  if (!authority.empty() && authority[0] == '[') {
    const size_t close = authority.find(']');
    return Lower(authority.substr(1, close == std::string_view::npos ? close : close - 1));
  }
  return Lower(authority.substr(0, authority.find(':')));
}

}  // namespace

bool NoProxyMatches(std::string_view noProxy, std::string_view host) {
  const std::string h = Lower(host);
  size_t from = 0;
  // The "<=" bound handles the entry after the last comma; an empty list yields one empty entry,
  // which is skipped.
  while (from <= noProxy.size()) {
    const size_t comma = std::min(noProxy.find(',', from), noProxy.size());
    std::string entry = Lower(TrimBlanks(noProxy.substr(from, comma - from)));
    from = comma + 1;
    if (entry == "*") return true;
    // "[::1]:80" becomes "::1"; "host:8080" (a single colon) becomes "host"; a bare IPv6 address
    // with several colons stays whole.
    if (!entry.empty() && entry[0] == '[') {
      entry = entry.substr(1, entry.find(']') - 1);
    } else if (std::count(entry.begin(), entry.end(), ':') == 1) {
      entry = entry.substr(0, entry.find(':'));
    }
    while (!entry.empty() && entry[0] == '.') entry.erase(0, 1);
    if (entry.empty()) continue;
    if (h == entry) return true;
    // The dot check makes "example.com" match "a.example.com" but not "badexample.com".
    if (h.size() > entry.size() && h.ends_with(entry) && h[h.size() - entry.size() - 1] == '.')
      return true;
  }
  return false;
}

std::optional<ProxyEntry> EnvironmentProxy(std::string_view address,
                                           const EnvironmentLookup& lookup) {
  const size_t colon = address.find("://");
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string scheme = Lower(TrimBlanks(address.substr(0, colon)));
  const char* value = Variable(lookup, scheme + "_proxy");
  if (!value) value = Variable(lookup, "all_proxy");
  if (!value) return std::nullopt;
  if (const char* noProxy = Variable(lookup, "no_proxy");
      noProxy && NoProxyMatches(noProxy, HostOf(address)))
    return std::nullopt;

  std::string_view proxy = TrimBlanks(value);
  std::string type = "HTTP";
  if (const size_t sep = proxy.find("://"); sep != std::string_view::npos) {
    const std::string proxyScheme = Lower(proxy.substr(0, sep));
    // socks5h maps to the same SOCKS5 type as socks5.
    if (proxyScheme == "socks5" || proxyScheme == "socks5h")
      type = "SOCKS5";
    else if (proxyScheme == "socks4")
      type = "SOCKS4";
    else if (proxyScheme == "socks4a")
      type = "SOCKS4A";
    else if (proxyScheme != "http")
      return std::nullopt;
    proxy.remove_prefix(sep + 3);
  }
  // Anything from the first '/' on (a path or a trailing slash) is dropped.
  proxy = proxy.substr(0, proxy.find('/'));
  ProxyEntry e;
  e.type = type;
  if (const size_t at = proxy.rfind('@'); at != std::string_view::npos) {
    const std::string_view credentials = proxy.substr(0, at);
    const size_t c = credentials.find(':');
    e.user = std::string(credentials.substr(0, c));
    if (c != std::string_view::npos) e.password = std::string(credentials.substr(c + 1));
    proxy.remove_prefix(at + 1);
  }
  std::string_view portText;
  if (!proxy.empty() && proxy[0] == '[') {
    const size_t close = proxy.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    e.address = std::string(proxy.substr(1, close - 1));
    if (close + 1 < proxy.size() && proxy[close + 1] == ':') portText = proxy.substr(close + 2);
  } else {
    const size_t c = proxy.find(':');
    e.address = std::string(proxy.substr(0, c));
    if (c != std::string_view::npos) portText = proxy.substr(c + 1);
  }
  if (e.address.empty()) return std::nullopt;
  // 1080 is the port whenever none is given, whatever the type.
  e.port = 1080;
  if (!portText.empty()) {
    const auto port = ParseInteger(portText);
    // A port that is not a number or lies outside 1..65535 rejects the whole entry.
    if (!port || *port < 1 || *port > 65535) return std::nullopt;
    e.port = static_cast<int>(*port);
  }
  return e;
}

}  // namespace halvoreen
