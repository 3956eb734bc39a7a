#pragma once
// The proxy that the environment names for an address, as curl and wget read it: http_proxy,
// https_proxy, ftp_proxy and all_proxy (either case, lower case first), and no_proxy's hosts
// and domains that go direct.

#include <functional>
#include <optional>
#include <string_view>

#include "workers/proxy.h"

namespace halvoreen {

// Looks up one environment variable; nullptr when unset.
using EnvironmentLookup = std::function<const char*(const char* name)>;

// The entry for address's scheme ("http://host[:port]", "socks5://", "socks4://",
// "socks4a://"; user and password before an "@" are taken); nullopt when no variable applies,
// no_proxy names the host, or the variable's proxy cannot be used (another scheme, no host).
std::optional<ProxyEntry> EnvironmentProxy(std::string_view address,
                                           const EnvironmentLookup& lookup);

// no_proxy's rule for host: "*" matches every host, an entry matches the host itself and (with
// or without a leading dot) every name under it; a port after an entry is ignored.
bool NoProxyMatches(std::string_view noProxy, std::string_view host);

}  // namespace halvoreen
