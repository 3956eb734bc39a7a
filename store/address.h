#pragma once
// The pieces of an address's text that the workers, the job-address grammar, the proxy lists and
// the dialogs share: percent coding, the user information, host and port, a redirect's target.
// Pure text functions.

#include <string>
#include <string_view>

namespace halvoreen {

// "%XX" (two hexadecimal digits) replaced by its byte; anything else, a broken escape too, kept.
std::string PercentDecode(const std::string& text);
// Percent-encodes the part of an address after its authority (blanks, controls, bytes above
// 127 and the characters no URL may hold), keeping existing escapes.
std::string EncodeAddress(const std::string& address);

// The address without "user:password@" (the Referer of a job's requests).
std::string WithoutUserInfo(const std::string& address);

// A redirect location made absolute against the address.
std::string AbsoluteLocation(const std::string& address, const std::string& location);

// "host:port", "[v6 literal]:port", "host" or "[v6 literal]" split as RFC 3986 reads an
// authority: the host without brackets, the port text after the ":" that follows it (empty
// when there is none).
struct HostPort {
  std::string host;
  std::string port;
};
HostPort SplitHostPort(std::string_view authority);
// The host as an address names it: an IPv6 literal (it holds ":") in brackets.
std::string BracketedHost(std::string_view host);

}  // namespace halvoreen
