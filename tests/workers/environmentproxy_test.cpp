// The proxy the environment names for an address, and a job's own headers and cookies as the
// requests carry them.
#include "workers/environmentproxy.h"

#include <gtest/gtest.h>

#include <map>

#include "workers/jobextras.h"

namespace halvoreen {
namespace {

TEST(EnvironmentProxyTest, TheVariableOfTheSchemeOrAllProxyUnlessNoProxyNamesTheHost) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string address;
    std::string expected;  // "host:port type user password", empty for none
  } cases[] = {
      {{{"http_proxy", "http://p:3128"}}, "http://h/a", "p:3128 HTTP  "},
      {{{"HTTP_PROXY", "p:8080/"}}, "http://h/a", "p:8080 HTTP  "},
      {{{"http_proxy", "p:1"}, {"HTTP_PROXY", "q:2"}}, "http://h/a", "p:1 HTTP  "},
      {{{"https_proxy", "http://u:pw@p"}}, "https://h/a", "p:1080 HTTP u pw"},
      {{{"https_proxy", "http://p"}}, "http://h/a", ""},
      {{{"ftp_proxy", "socks5h://[::1]:9050"}}, "ftp://h/a", "::1:9050 SOCKS5  "},
      {{{"all_proxy", "socks4a://s:1"}}, "ftp://h/a", "s:1 SOCKS4A  "},
      {{{"all_proxy", "socks4://s:1"}, {"http_proxy", "p:2"}}, "http://h/a", "p:2 HTTP  "},
      {{{"all_proxy", "https://p:1"}}, "http://h/a", ""},
      {{{"http_proxy", "p:99999"}}, "http://h/a", ""},
      {{{"http_proxy", "p:1"}, {"no_proxy", "*"}}, "http://h/a", ""},
      {{{"http_proxy", "p:1"}, {"no_proxy", "x, .example.org:80"}}, "http://a.example.org/", ""},
      {{{"http_proxy", "p:1"}, {"NO_PROXY", "example.org"}}, "http://user@example.org:8/", ""},
      {{{"http_proxy", "p:1"}, {"no_proxy", "example.org"}},
       "http://badexample.org/",
       "p:1 HTTP  "},
      {{{"http_proxy", "p:1"}, {"no_proxy", "::1"}}, "http://[::1]:8/", ""},
      {{}, "http://h/a", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    // The lookup returns nullptr for a name not in the map, so only the listed variables exist;
    // the returned pointer stays valid while c.env lives.
    const auto proxy = EnvironmentProxy(c.address, [&](const char* name) -> const char* {
      const auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    });
    // An empty result becomes "", which is what the cases expecting no proxy hold.
    const std::string got = proxy ? proxy->address + ":" + std::to_string(proxy->port) + " " +
                                        proxy->type + " " + proxy->user + " " + proxy->password
                                  : "";
    EXPECT_EQ(got, c.expected);
  }
}

TEST(JobExtrasTest, HeadersJoinTheFixedOnesAndCookiesAreBoundToTheirHost) {
  curl_slist* base = curl_slist_append(nullptr, "Accept: *.*");
  base = curl_slist_append(base, "Pragma: no-cache");
  curl_slist* list = WithJobHeaders(base, {"accept: text/plain", "X-A: 1"});
  std::vector<std::string> lines;
  for (curl_slist* l = list; l; l = l->next) lines.emplace_back(l->data);
  EXPECT_EQ(lines, (std::vector<std::string>{"Pragma: no-cache", "accept: text/plain", "X-A: 1"}));
  // With no job headers the result is nullptr, not a copy of base.
  EXPECT_EQ(WithJobHeaders(base, {}), nullptr);
  // The result and base are freed one after the other, so the returned list must not share nodes
  // with base.
  curl_slist_free_all(list);
  curl_slist_free_all(base);

  // The cookie text is split on ';', spaces around names and values are trimmed, and empty pieces
  // and "junk" without '=' are dropped; each line names the host without user or port, with path
  // "/" and expiry 0.
  EXPECT_EQ(CookieLinesForHost("https://u:p@www.example.org:8443/a?b", " a=1;b = 2 ;;junk"),
            (std::vector<std::string>{"www.example.org\tFALSE\t/\tTRUE\t0\ta\t1",
                                      "www.example.org\tFALSE\t/\tTRUE\t0\tb\t2"}));
  // Only seven-field lines survive: the header comment, the blank line and the two-field line are
  // dropped, "\r" is stripped, and the "#HttpOnly_" line is kept despite its '#'.
  EXPECT_EQ(CookieFileLines("# Netscape HTTP Cookie File\r\n\r\n"
                            ".e.org\tTRUE\t/\tFALSE\t0\tn\tv\r\n"
                            "#HttpOnly_e.org\tFALSE\t/p\tTRUE\t99\tm\tw\n"
                            "short\tline\n"),
            (std::vector<std::string>{".e.org\tTRUE\t/\tFALSE\t0\tn\tv",
                                      "#HttpOnly_e.org\tFALSE\t/p\tTRUE\t99\tm\tw"}));
  // Empty lines are dropped, so "a\n\nb\n" gives two entries.
  EXPECT_EQ(StoredLines("a\n\nb\n"), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace halvoreen
