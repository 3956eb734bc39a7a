// The address helpers in one table: each row names the helper, its input and what it gives.
#include "store/address.h"

#include <gtest/gtest.h>

#include <string>

namespace halvoreen {
namespace {

// The helpers with one text in and one text out, so that one table holds them all.
std::string Decode(const std::string& s) { return PercentDecode(s); }
std::string Encode(const std::string& s) { return EncodeAddress(s); }
std::string Bare(const std::string& s) { return WithoutUserInfo(s); }
// Redirects read from a job at this address.
std::string Resolve(const std::string& location) {
  return AbsoluteLocation("http://u:p@host:81/dir/a.zip", location);
}
// "host|port".
std::string Split(const std::string& s) {
  const HostPort hp = SplitHostPort(s);
  return hp.host + "|" + hp.port;
}
std::string Bracket(const std::string& s) { return BracketedHost(s); }

TEST(AddressHelpers, Table) {
  using Helper = std::string (*)(const std::string&);
  const struct {
    const char* helper;
    Helper f;
    std::string in;
    std::string out;
  } cases[] = {
      {"PercentDecode", Decode, "my%20file%2Bx.zip", "my file+x.zip"},
      {"PercentDecode", Decode, "%c3%A9%0d%0A%00", std::string("\xc3\xa9\r\n\0", 5)},
      // A broken escape is kept as written.
      {"PercentDecode", Decode, "bad%zz%4", "bad%zz%4"},
      {"PercentDecode", Decode, "%", "%"},
      {"PercentDecode", Decode, "100%", "100%"},

      // Only the part after the authority is encoded; existing escapes stay.
      {"EncodeAddress", Encode, "http://u s@h/a b/c%20d.zip", "http://u s@h/a%20b/c%20d.zip"},
      {"EncodeAddress", Encode, "http://h/\xc3\xa9\x01\x7f\"<>\\^`{|}",
       "http://h/%C3%A9%01%7F%22%3C%3E%5C%5E%60%7B%7C%7D"},
      {"EncodeAddress", Encode, "http://h/q?a=1&b=~x#f", "http://h/q?a=1&b=~x#f"},
      {"EncodeAddress", Encode, "http://host only", "http://host only"},
      // Without a scheme the whole text is a path.
      {"EncodeAddress", Encode, "a b", "a%20b"},

      {"WithoutUserInfo", Bare, "http://u:p@host/f", "http://host/f"},
      {"WithoutUserInfo", Bare, "http://u@host:8080/a/b?c=d@e", "http://host:8080/a/b?c=d@e"},
      {"WithoutUserInfo", Bare, "https://u:p@[::1]:81/x", "https://[::1]:81/x"},
      {"WithoutUserInfo", Bare, "http://host/p@q", "http://host/p@q"},
      {"WithoutUserInfo", Bare, "ftp://a:b@c@host/x", "ftp://host/x"},
      {"WithoutUserInfo", Bare, "http://u:p@host", "http://host"},
      {"WithoutUserInfo", Bare, "not an address", "not an address"},
      {"WithoutUserInfo", Bare, "", ""},

      // A path from the root keeps the scheme and authority; a relative one is read from the root.
      {"AbsoluteLocation", Resolve, "/other/b.zip", "http://u:p@host:81/other/b.zip"},
      {"AbsoluteLocation", Resolve, "b.zip", "http://u:p@host:81/b.zip"},
      {"AbsoluteLocation", Resolve, "https://mirror/b.zip", "https://mirror/b.zip"},
      {"AbsoluteLocation", Resolve, "FTP://mirror/b.zip", "FTP://mirror/b.zip"},
      {"AbsoluteLocation", Resolve, "svn+ssh://h/x", "svn+ssh://h/x"},
      // A colon after a character no scheme holds, or at the start, makes no scheme.
      {"AbsoluteLocation", Resolve, "a_b:c", "http://u:p@host:81/a_b:c"},
      {"AbsoluteLocation", Resolve, ":x", "http://u:p@host:81/:x"},
      {"AbsoluteLocation", Resolve, "1a:x", "http://u:p@host:81/1a:x"},
      {"AbsoluteLocation", Resolve, "", "http://u:p@host:81/"},

      {"SplitHostPort", Split, "host:8080", "host|8080"},
      {"SplitHostPort", Split, "host", "host|"},
      {"SplitHostPort", Split, "host:", "host|"},
      {"SplitHostPort", Split, "[::1]:81", "::1|81"},
      {"SplitHostPort", Split, "[fe80::1]", "fe80::1|"},
      // Text after the bracket that is no port is dropped.
      {"SplitHostPort", Split, "[::1]x", "::1|"},
      // An unclosed bracket is read as a host name up to its first colon.
      {"SplitHostPort", Split, "[::1", "[|:1"},
      {"SplitHostPort", Split, "", "|"},

      {"BracketedHost", Bracket, "host", "host"},
      {"BracketedHost", Bracket, "::1", "[::1]"},
      {"BracketedHost", Bracket, "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.f(c.in), c.out) << c.helper << "(\"" << c.in << "\")";
}

}  // namespace
}  // namespace halvoreen
