/*
 * Small byte-string helpers for addresses. They decode and encode percent escapes, drop the user
 * part of the authority, resolve a redirect target against the address it came from, and split or
 * bracket host and port. The functions share no state and may be called in any order.
 */
#include "store/address.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace halvoreen {

std::string PercentDecode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A "%" that is not followed by two hex digits is copied as it is, so "100%" and "%zz" pass
    // through unchanged.
    if (text[i] == '%' && i + 2 < text.size() &&
        std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::string EncodeAddress(const std::string& address) {
  size_t scheme = address.find("://");
  // Without "://" the whole text counts as path. With a scheme but no "/" after the authority, the
  // address comes back unchanged.
  size_t pathStart = scheme == std::string::npos ? 0 : address.find('/', scheme + 3);
  if (pathStart == std::string::npos) return address;
  static const std::string kUnsafe = " \"<>\\^`{|}";
  std::string out = address.substr(0, pathStart);
  for (size_t i = pathStart; i < address.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(address[i]);
    if (c <= 32 || c >= 127 || kUnsafe.find(static_cast<char>(c)) != std::string::npos) {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string WithoutUserInfo(const std::string& address) {
  const size_t scheme = address.find("://");
  if (scheme == std::string::npos) return address;
  const size_t authority = scheme + 3;
  const size_t end = std::min(address.find_first_of("/?#", authority), address.size());
  const size_t at = address.rfind('@', end == 0 ? 0 : end - 1);
  if (at == std::string::npos || at < authority) return address;
  return address.substr(0, authority) + address.substr(at + 1);
}

std::string AbsoluteLocation(const std::string& address, const std::string& location) {
  // Scheme, "://" and authority: up to the first "/" at or after the eighth character.
  size_t slash = address.size() >= 8 ? address.find('/', 7) : std::string::npos;
  std::string root = slash == std::string::npos ? address : address.substr(0, slash);
  if (!location.empty() && location[0] == '/') return root + location;
  // An address with a scheme of its own is absolute, whatever the scheme (those that cannot be
  // used are refused when the redirect is recorded).
  const size_t colon = location.find(':');
  if (colon != std::string::npos && colon > 0 &&
      std::isalpha(static_cast<unsigned char>(location[0])) &&
      std::all_of(
          location.begin(), location.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
          }))
    return location;
  return root + "/" + location;
}

HostPort SplitHostPort(std::string_view authority) {
  HostPort out;
  // A "[" without a closing "]" falls through to the plain split. "[::1]:80" gives host "::1" and
  // port "80".
  if (!authority.empty() && authority.front() == '[') {
    const size_t close = authority.find(']');
    if (close != std::string_view::npos) {
      out.host = std::string(authority.substr(1, close - 1));
      const std::string_view rest = authority.substr(close + 1);
      if (!rest.empty() && rest.front() == ':') out.port = std::string(rest.substr(1));
      return out;
    }
  }
  const size_t colon = authority.find(':');
  out.host = std::string(authority.substr(0, colon));
  // "h:8080" gives "h" and "8080"; "h" alone leaves the port empty.
  if (colon != std::string_view::npos) out.port = std::string(authority.substr(colon + 1));
  return out;
}

std::string BracketedHost(std::string_view host) {
  if (host.find(':') == std::string_view::npos) return std::string(host);
  return "[" + std::string(host) + "]";
}

}  // namespace halvoreen
