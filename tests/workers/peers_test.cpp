// The local peers that network tests rely on: each is started, reached the way the engine will
// reach it (libcurl), and stopped without leaving processes or ports behind.

#include "tests/support/peers.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <filesystem>
#include <thread>

namespace halvoreen::test {
namespace {

using std::chrono::milliseconds;

struct FetchOptions {
  std::string range{};  // "first-last" or "first-"
  std::string proxy{};  // scheme://host:port; empty: no proxy (the environment's is ignored)
  std::string proxy_userpwd{};  // "user:password"
  bool tunnel = false;          // CONNECT through an HTTP proxy
  std::string ca_file{};
  bool active_ftp = false;
  long timeout_ms = 20000;
};

struct FetchResult {
  CURLcode code = CURLE_OK;
  long status = 0;  // HTTP status or last FTP reply code
  std::string body{};
  std::string headers{};  // HTTP headers or FTP server replies
  long proxy_connect_status = 0;
};

size_t Append(char* data, size_t size, size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

FetchResult Fetch(const std::string& url, const FetchOptions& options = {}) {
  FetchResult result;
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Append);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.body);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, Append);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &result.headers);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, options.timeout_ms);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROXY, options.proxy.c_str());
  if (!options.range.empty()) curl_easy_setopt(curl, CURLOPT_RANGE, options.range.c_str());
  if (!options.proxy_userpwd.empty())
    curl_easy_setopt(curl, CURLOPT_PROXYUSERPWD, options.proxy_userpwd.c_str());
  if (options.tunnel) curl_easy_setopt(curl, CURLOPT_HTTPPROXYTUNNEL, 1L);
  if (!options.ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, options.ca_file.c_str());
  if (options.active_ftp) curl_easy_setopt(curl, CURLOPT_FTPPORT, "127.0.0.1");
  result.code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
  curl_easy_getinfo(curl, CURLINFO_HTTP_CONNECTCODE, &result.proxy_connect_status);
  curl_easy_cleanup(curl);
  return result;
}

std::string TestContent(std::size_t size) {
  std::string content(size, '\0');
  uint32_t state = 12345;
  for (char& c : content) {
    state = state * 1103515245 + 12345;
    c = static_cast<char>(state >> 16);
  }
  return content;
}

// A folder holding f.bin (5000 bytes) for the servers to serve.
class PeerTest : public ::testing::Test {
 protected:
  PeerTest() : content_(TestContent(5000)) { WriteText(files_.file("f.bin"), content_); }
  TempDir files_{"halvoreen-files"};
  std::string content_;
};

// A process that has ended but is not reaped yet counts as gone.
bool Alive(pid_t pid) {
  std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
  std::size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// --- Process -----------------------------------------------------------------------------

TEST(ProcessTest, StopEndsTheWholeFamilyAndReapsIt) {
  TempDir dir;
  pid_t leader, child, escaped;
  {
    // One grandchild stays in the group, one leaves it for a session of its own.
    Process process({"sh", "-c",
                     "sleep 300 & echo $! > " + dir.file("child") +
                         "; setsid sleep 300 & echo $! > " + dir.file("escaped") + "; wait"},
                    dir.file("log"));
    leader = process.pid();
    for (int i = 0;
         i < 500 && (ReadText(dir.file("child")).empty() || ReadText(dir.file("escaped")).empty());
         ++i) {
      std::this_thread::sleep_for(milliseconds(10));
    }
    std::this_thread::sleep_for(milliseconds(200));  // time for setsid to leave the group
    child = std::stoi(ReadText(dir.file("child")));
    escaped = std::stoi(ReadText(dir.file("escaped")));
    ASSERT_TRUE(Alive(child));
    ASSERT_TRUE(Alive(escaped));
  }
  EXPECT_FALSE(Alive(leader));
  for (int i = 0; i < 100 && (Alive(child) || Alive(escaped)); ++i) {
    std::this_thread::sleep_for(milliseconds(20));
  }
  EXPECT_FALSE(Alive(child));
  EXPECT_FALSE(Alive(escaped));
}

TEST(ProcessTest, FailuresToStartAreReportedWithTheLog) {
  TempDir dir;
  EXPECT_THROW(Process({"halvoreen-no-such-program"}, dir.file("log")), std::runtime_error);

  Process quitter({"sh", "-c", "echo cannot bind >&2; exit 3"}, dir.file("quitter.log"));
  try {
    quitter.WaitForPort(FreePort(), milliseconds(5000));
    FAIL() << "no exception";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("code 3"), std::string::npos) << error.what();
    EXPECT_NE(std::string(error.what()).find("cannot bind"), std::string::npos) << error.what();
  }

  EXPECT_EQ(RunCommand({"sh", "-c", "exit 7"}, dir.file("run.log")), 7);
}

// --- nginx -------------------------------------------------------------------------------

TEST_F(PeerTest, NginxServesRangesAtFullAndLimitedRate) {
  int port;
  {
    NginxPeer nginx({.root = files_.path(), .limit_rate = 100000});
    port = nginx.port();
    FetchResult whole = Fetch(nginx.url("f.bin"));
    EXPECT_EQ(whole.code, CURLE_OK);
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body, content_);

    FetchResult probe = Fetch(nginx.url("/f.bin"), {.range = "1-2"});
    EXPECT_EQ(probe.status, 206);
    EXPECT_EQ(probe.body, content_.substr(1, 2));
    EXPECT_NE(probe.headers.find("Content-Range: bytes 1-2/5000"), std::string::npos);
    EXPECT_NE(probe.headers.find("Content-Type: application/octet-stream"), std::string::npos);

    FetchResult tail = Fetch(nginx.url("limited/f.bin"), {.range = "4000-"});
    EXPECT_EQ(tail.status, 206);
    EXPECT_EQ(tail.body, content_.substr(4000));

    EXPECT_EQ(Fetch(nginx.url("missing.bin")).status, 404);
  }
  EXPECT_FALSE(PortOpen(port));
}

TEST_F(PeerTest, NginxHttpsIsTrustedOnlyWithItsCertificate) {
  NginxPeer nginx({.root = files_.path(), .https = true});
  ASSERT_TRUE(nginx.url("f.bin").starts_with("https://127.0.0.1:"));
  ASSERT_FALSE(nginx.ca_file().empty());

  FetchResult trusted = Fetch(nginx.url("f.bin"), {.range = "10-19", .ca_file = nginx.ca_file()});
  EXPECT_EQ(trusted.code, CURLE_OK);
  EXPECT_EQ(trusted.status, 206);
  EXPECT_EQ(trusted.body, content_.substr(10, 10));

  FetchResult by_name = Fetch("https://localhost:" + std::to_string(nginx.port()) + "/f.bin",
                              {.ca_file = nginx.ca_file()});
  EXPECT_EQ(by_name.code, CURLE_OK);

  EXPECT_EQ(Fetch(nginx.url("f.bin")).code, CURLE_PEER_FAILED_VERIFICATION);
}

// --- squid -------------------------------------------------------------------------------

TEST_F(PeerTest, SquidForwardsAndTunnelsWithoutAuthentication) {
  NginxPeer nginx({.root = files_.path()});
  SquidPeer squid;

  FetchResult forwarded = Fetch(nginx.url("f.bin"), {.range = "1-2", .proxy = squid.proxy_url()});
  EXPECT_EQ(forwarded.status, 206);
  EXPECT_EQ(forwarded.body, content_.substr(1, 2));

  FetchResult tunnelled = Fetch(nginx.url("f.bin"), {.proxy = squid.proxy_url(), .tunnel = true});
  EXPECT_EQ(tunnelled.proxy_connect_status, 200);
  EXPECT_EQ(tunnelled.body, content_);
  std::string connect_line = "CONNECT 127.0.0.1:" + std::to_string(nginx.port());
  EXPECT_TRUE(WaitUntil([&] { return squid.access_log().find(connect_line) != std::string::npos; }))
      << squid.access_log();
}

TEST_F(PeerTest, SquidWithAuthenticationAsksForCredentials) {
  NginxPeer nginx({.root = files_.path()});
  SquidPeer squid({.user = "proxyuser", .password = "pr0xy pass"});

  EXPECT_EQ(Fetch(nginx.url("f.bin"), {.proxy = squid.proxy_url()}).status, 407);
  EXPECT_EQ(
      Fetch(nginx.url("f.bin"), {.proxy = squid.proxy_url(), .proxy_userpwd = "proxyuser:wrong"})
          .status,
      407);

  FetchResult allowed = Fetch(
      nginx.url("f.bin"), {.proxy = squid.proxy_url(), .proxy_userpwd = "proxyuser:pr0xy pass"});
  EXPECT_EQ(allowed.status, 200);
  EXPECT_EQ(allowed.body, content_);

  FetchResult refused_tunnel =
      Fetch(nginx.url("f.bin"), {.proxy = squid.proxy_url(), .tunnel = true});
  EXPECT_EQ(refused_tunnel.proxy_connect_status, 407);

  FetchResult tunnelled = Fetch(nginx.url("f.bin"), {.range = "100-199",
                                                     .proxy = squid.proxy_url(),
                                                     .proxy_userpwd = "proxyuser:pr0xy pass",
                                                     .tunnel = true});
  EXPECT_EQ(tunnelled.proxy_connect_status, 200);
  EXPECT_EQ(tunnelled.status, 206);
  EXPECT_EQ(tunnelled.body, content_.substr(100, 100));
}

TEST_F(PeerTest, SquidFetchesFtpForHttpClients) {
  FtpPeer ftp({.root = files_.path()});
  SquidPeer squid;
  FetchResult result = Fetch(ftp.url("f.bin"), {.proxy = squid.proxy_url()});
  EXPECT_EQ(result.code, CURLE_OK);
  EXPECT_EQ(result.status, 200);
  EXPECT_EQ(result.body, content_);
}

// --- SOCKS -------------------------------------------------------------------------------

struct SocksCase {
  const char* name;
  SocksProtocol protocol;
  const char* user;
  const char* host;  // how the client names the target
};

void PrintTo(const SocksCase& param, std::ostream* out) { *out << param.name; }

class SocksPeerTest : public PeerTest, public ::testing::WithParamInterface<SocksCase> {};

TEST_P(SocksPeerTest, ReachesTheTargetThroughTheProxy) {
  const SocksCase& param = GetParam();
  NginxPeer nginx({.root = files_.path()});
  SocksPeer socks(param.protocol, param.user, "s0cks-pass");
  std::string url =
      "http://" + std::string(param.host) + ":" + std::to_string(nginx.port()) + "/f.bin";

  FetchResult result = Fetch(url, {.range = "1-2", .proxy = socks.proxy_url()});
  EXPECT_EQ(result.code, CURLE_OK) << curl_easy_strerror(result.code);
  EXPECT_EQ(result.status, 206);
  EXPECT_EQ(result.body, content_.substr(1, 2));

  if (*param.user) {
    std::string anonymous = "socks5://127.0.0.1:" + std::to_string(socks.port());
    EXPECT_NE(Fetch(url, {.proxy = anonymous}).code, CURLE_OK);
    std::string wrong =
        "socks5://" + std::string(param.user) + ":bad@127.0.0.1:" + std::to_string(socks.port());
    EXPECT_NE(Fetch(url, {.proxy = wrong}).code, CURLE_OK);
  }
  if (param.protocol == SocksProtocol::kSocks4a) {
    // The name itself went to the proxy, which resolved it.
    auto requests = socks.socks4a()->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].socks4a);
    EXPECT_EQ(requests[0].host, "localhost");
    EXPECT_EQ(requests[0].port, nginx.port());
    EXPECT_TRUE(requests[0].granted);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Protocols, SocksPeerTest,
    ::testing::Values(SocksCase{"Socks4", SocksProtocol::kSocks4, "", "127.0.0.1"},
                      SocksCase{"Socks4a", SocksProtocol::kSocks4a, "", "localhost"},
                      SocksCase{"Socks5", SocksProtocol::kSocks5, "", "127.0.0.1"},
                      SocksCase{"Socks5Auth", SocksProtocol::kSocks5, "socksuser", "127.0.0.1"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- scripted HTTP server ----------------------------------------------------------------

TEST(ScriptedHttpServerTest, AnswersAsScriptedAndRecordsRequests) {
  std::string content = TestContent(5000);
  ScriptedHttpServer server(InOrder({
      Always(Reply::Status(404, "<html>gone</html>")),
      ServeFile(content),
      Always(Reply::Redirect(302, "/elsewhere/f.bin")),
      Always(Reply{.status = 206, .headers = {{"Content-Range", "bytes 1-2/5000"}}, .body = "ab"}),
      [](const Request& request) { return Reply::File(request, "0123456789", "text/plain"); },
  }));

  EXPECT_EQ(Fetch(server.url("f.bin")).status, 404);
  FetchResult ranged = Fetch(server.url("/f.bin"), {.range = "4990-"});
  EXPECT_EQ(ranged.status, 206);
  EXPECT_EQ(ranged.body, content.substr(4990));
  EXPECT_NE(ranged.headers.find("Content-Range: bytes 4990-4999/5000"), std::string::npos);
  FetchResult redirect = Fetch(server.url("/f.bin"));
  EXPECT_EQ(redirect.status, 302);
  EXPECT_NE(redirect.headers.find("Location: /elsewhere/f.bin\r\n"), std::string::npos);
  FetchResult odd = Fetch(server.url("/f.bin"), {.range = "0-"});
  EXPECT_EQ(odd.status, 206);
  EXPECT_EQ(odd.body, "ab");
  // The last step answers everything after it.
  EXPECT_EQ(Fetch(server.url("/a.txt?x=1")).body, "0123456789");
  EXPECT_EQ(Fetch(server.url("/a.txt"), {.range = "3-4"}).body, "34");

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 6u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/f.bin");
  EXPECT_TRUE(requests[0].head.starts_with("GET /f.bin HTTP/1.1\r\n"));
  EXPECT_TRUE(requests[0].head.ends_with("\r\n\r\n"));
  EXPECT_FALSE(requests[0].has_header("Range"));
  EXPECT_EQ(requests[1].header("range"), "bytes=4990-");
  EXPECT_EQ(requests[4].target, "/a.txt?x=1");
  EXPECT_EQ(requests[4].path(), "/a.txt");
}

TEST(ScriptedHttpServerTest, RawRepliesAndProxyRequestsPassUntouched) {
  const std::string raw = "HTTP/1.0 200 OK\r\nX-Odd:no space\r\n\r\nbody without length";
  ScriptedHttpServer server(Always(Reply{.raw = raw}));
  FetchResult result = Fetch("http://example.invalid/f.bin?q=1", {.proxy = server.url("")});
  EXPECT_EQ(result.status, 200);
  EXPECT_EQ(result.body, "body without length");
  ASSERT_EQ(server.request_count(), 1u);
  Request request = server.requests()[0];
  EXPECT_EQ(request.target, "http://example.invalid/f.bin?q=1");
  EXPECT_EQ(request.header("Host"), "example.invalid");
}

TEST(ScriptedHttpServerTest, CutsStallsAndPacesTheBody) {
  std::string content = TestContent(4096);
  ScriptedHttpServer server(InOrder({
      Always(Reply{.body = content, .drop_after = 1000}),
      Always(Reply{.body = content, .stall_after = 1024}),
      Always(Reply{.body = content, .rate = 40000}),
  }));

  FetchResult dropped = Fetch(server.url("/f.bin"));
  EXPECT_EQ(dropped.code, CURLE_PARTIAL_FILE);
  EXPECT_EQ(dropped.body, content.substr(0, 1000));

  FetchResult stalled = Fetch(server.url("/f.bin"), {.timeout_ms = 700});
  EXPECT_EQ(stalled.code, CURLE_OPERATION_TIMEDOUT);
  EXPECT_EQ(stalled.body, content.substr(0, 1024));

  FetchResult paced = Fetch(server.url("/f.bin"));
  EXPECT_EQ(paced.code, CURLE_OK);
  EXPECT_EQ(paced.body, content);
}

TEST(ScriptedHttpServerTest, KeepsConnectionsAliveUnlessTold) {
  ScriptedHttpServer server(ServeFile("abc"));
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, server.url("/x").c_str());
  curl_easy_setopt(curl, CURLOPT_PROXY, "");
  std::string sink;
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Append);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  EXPECT_EQ(curl_easy_perform(curl), CURLE_OK);
  EXPECT_EQ(curl_easy_perform(curl), CURLE_OK);
  curl_slist* close = curl_slist_append(nullptr, "Connection: close");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, close);
  EXPECT_EQ(curl_easy_perform(curl), CURLE_OK);
  EXPECT_EQ(curl_easy_perform(curl), CURLE_OK);
  curl_easy_cleanup(curl);
  curl_slist_free_all(close);
  EXPECT_EQ(sink, "abcabcabcabc");

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].connection, 1);
  EXPECT_EQ(requests[1].connection, 1);
  EXPECT_EQ(requests[2].connection, 1);
  EXPECT_EQ(requests[3].connection, 2);
}

TEST(ScriptedHttpServerTest, StopsWhileATransferIsUnderway) {
  auto server = std::make_unique<ScriptedHttpServer>(
      Always(Reply{.body = TestContent(1 << 20), .rate = 10000}));
  std::string url = server->url("/slow.bin");
  FetchResult result;
  std::thread client([&] { result = Fetch(url); });
  ASSERT_TRUE(server->WaitForRequests(1));
  server.reset();
  client.join();
  EXPECT_NE(result.code, CURLE_OK);
  EXPECT_LT(result.body.size(), std::size_t{1} << 20);
}

// --- FTP ---------------------------------------------------------------------------------

TEST_F(PeerTest, FtpServesUsersAnonymousAndRestarts) {
  FtpPeer ftp({.root = files_.path(), .user = "ftpuser", .password = "ftp pass"});
  EXPECT_TRUE(ftp.url("f.bin").starts_with("ftp://ftpuser:ftp%20pass@127.0.0.1:"));

  FetchResult named = Fetch(ftp.url("f.bin"));
  EXPECT_EQ(named.code, CURLE_OK);
  EXPECT_EQ(named.body, content_);
  EXPECT_NE(named.headers.find("213 5000"), std::string::npos) << named.headers;
  EXPECT_NE(named.headers.find("(5000 bytes)"), std::string::npos) << named.headers;

  std::string anonymous = "ftp://127.0.0.1:" + std::to_string(ftp.port()) + "/f.bin";
  FetchResult restarted = Fetch(anonymous, {.range = "4000-"});
  EXPECT_EQ(restarted.code, CURLE_OK);
  EXPECT_EQ(restarted.body, content_.substr(4000));

  std::string wrong = "ftp://ftpuser:bad@127.0.0.1:" + std::to_string(ftp.port()) + "/f.bin";
  EXPECT_EQ(Fetch(wrong).code, CURLE_LOGIN_DENIED);
}

TEST_F(PeerTest, FtpWithoutSizeSlowAndNamedOnly) {
  FtpPeer ftp({.root = files_.path(),
               .user = "u",
               .password = "p",
               .anonymous = false,
               .size_command = false,
               .rate = 50000});
  FetchResult result = Fetch(ftp.url("/f.bin"));
  EXPECT_EQ(result.code, CURLE_OK);
  EXPECT_EQ(result.body, content_);
  EXPECT_EQ(result.headers.find("213 "), std::string::npos) << result.headers;
  EXPECT_NE(result.headers.find("(5000 bytes)"), std::string::npos) << result.headers;
  EXPECT_NE(ftp.log().find("SIZE"), std::string::npos);

  std::string anonymous = "ftp://127.0.0.1:" + std::to_string(ftp.port()) + "/f.bin";
  EXPECT_EQ(Fetch(anonymous).code, CURLE_LOGIN_DENIED);
}

TEST_F(PeerTest, VsftpdServesPassiveAndActive) {
  std::filesystem::create_directory(files_.file("sub"));
  WriteText(files_.file("sub/g.txt"), "in a folder");
  VsftpdPeer vsftpd(files_.path());

  FetchResult passive = Fetch(vsftpd.url("f.bin"), {.range = "10-"});
  EXPECT_EQ(passive.code, CURLE_OK);
  EXPECT_EQ(passive.body, content_.substr(10));
  FetchResult active = Fetch(vsftpd.url("sub/g.txt"), {.active_ftp = true});
  EXPECT_EQ(active.code, CURLE_OK);
  EXPECT_EQ(active.body, "in a folder");
  EXPECT_NE(vsftpd.log().find("\"EPSV\""), std::string::npos) << vsftpd.log();
  EXPECT_NE(vsftpd.log().find("\"EPRT |1|127.0.0.1|"), std::string::npos) << vsftpd.log();
}

}  // namespace
}  // namespace halvoreen::test
