// The web source of proxy import against local servers: a list served by nginx, a missing list,
// an empty body, a server that stalls and then closes, and a stop from another thread. No
// temporary file outlives a fetch that failed or whose result is gone.
#include "control/proxylistfetch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <thread>

#include "tests/support/peers.h"

namespace halvoreen {
namespace {

using namespace test;
using Outcome = ProxyListFetch::Outcome;

// Each fetch writes into temp_ and watches cancel_, which another thread may set while the fetch
// runs.
class ProxyListFetchTest : public ::testing::Test {
 protected:
  // An empty folder shows that no temporary file was left.
  bool TempFolderEmpty() const { return std::filesystem::is_empty(temp_.path()); }
  ProxyListFetch Fetch(const std::string& url) {
    return FetchProxyList(url, temp_.path(), cancel_);
  }

  TempDir temp_{"halvoreen-fetch"};
  std::atomic<bool> cancel_{false};
};

TEST_F(ProxyListFetchTest, ListFromNginxLandsInAPrivateFileRemovedWithTheResult) {
  TempDir www;
  const std::string list = "10.1.1.1:3128\r\n\r\n10.1.1.2:1080@SOCKS5\r\n";
  WriteText(www.file("proxy.txt"), list);
  NginxPeer nginx(NginxOptions{www.path()});
  {
    ProxyListFetch r = Fetch(nginx.url("/proxy.txt"));
    ASSERT_EQ(r.outcome, Outcome::kFetched) << r.error;
    // The result owns the file. Once r leaves the scope, the folder check below finds it removed.
    ASSERT_TRUE(r.file);
    EXPECT_EQ(r.size, static_cast<int64_t>(list.size()));
    EXPECT_EQ(ReadText(r.file->path()), list);
    // Masked with perms::all, only owner read and write remain, so the file is private to the
    // owner.
    EXPECT_EQ(std::filesystem::status(r.file->path()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(std::filesystem::path(r.file->path()).parent_path(), temp_.path());
  }
  EXPECT_TRUE(TempFolderEmpty());
}

// Only a 200 reply with no body counts as kEmpty. Error statuses and a body cut after 100 of 4000
// bytes give kFailed. Every case leaves no file behind.
TEST_F(ProxyListFetchTest, RepliesThatAreNoListLeaveNothingBehind) {
  ScriptedHttpServer server;
  struct Case {
    const char* what;
    Reply reply;
    Outcome outcome;
  } cases[] = {
      {"404", Reply::Status(404, "<html>not here</html>"), Outcome::kFailed},
      {"500 without body", Reply::Status(500), Outcome::kFailed},
      {"empty body", Reply::Status(200), Outcome::kEmpty},
      {"body cut short",
       [] {
         Reply r = Reply::Status(200, std::string(4000, 'x'));
         r.drop_after = 100;
         return r;
       }(),
       Outcome::kFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server.SetHandler(Always(c.reply));
    ProxyListFetch r = Fetch(server.url("/list.txt"));
    EXPECT_EQ(r.outcome, c.outcome) << r.error;
    EXPECT_FALSE(r.file);
    EXPECT_TRUE(TempFolderEmpty());
  }
  // The request is a plain GET that accepts any text, sent straight to the server.
  const Request first = server.requests().front();
  EXPECT_EQ(first.method, "GET");
  EXPECT_EQ(first.target, "/list.txt");
  EXPECT_EQ(first.header("Accept"), "text/html, */*");
}

TEST_F(ProxyListFetchTest, IgnoresProxiesNamedInTheEnvironment) {
  ScriptedHttpServer server(ServeFile("10.1.1.1:21\n", "text/plain"));
  // The variable points at port 1 on the local host. A kFetched result shows the fetch went
  // straight to the server, and the variable is cleared before the checks so that later tests run
  // without it.
  setenv("http_proxy", "http://127.0.0.1:1", 1);
  ProxyListFetch r = Fetch(server.url("/l"));
  unsetenv("http_proxy");
  EXPECT_EQ(r.outcome, Outcome::kFetched) << r.error;
}

TEST_F(ProxyListFetchTest, StallThenCloseFailsAndAStopEndsAWaitingFetch) {
  ScriptedHttpServer server;
  Reply stall = Reply::Status(200, std::string(1000, 'x'));
  // The server sends 10 bytes of the 1000-byte body and then waits.
  stall.stall_after = 10;
  server.SetHandler(Always(stall));
  auto pending = std::async(std::launch::async, [&] { return Fetch(server.url("/l")); });
  // The test waits until the server has the request, so the 500 ms check measures the stalled body
  // and not the connect.
  ASSERT_TRUE(server.WaitForRequests(1));
  // Still waiting for the rest of the body.
  EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout);
  // Stopping the server closes the connection, and the waiting fetch must then end as kFailed
  // within 20 s.
  server.Stop();
  ASSERT_EQ(pending.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  ProxyListFetch r = pending.get();
  EXPECT_EQ(r.outcome, Outcome::kFailed);
  EXPECT_TRUE(TempFolderEmpty());

  ScriptedHttpServer silent;
  Reply never = Reply::Status(200, "x");
  // The reply is held back for 60 s, far longer than the 10 s the test waits, so only the cancel
  // flag can end this fetch in time.
  never.delay = std::chrono::milliseconds(60000);
  silent.SetHandler(Always(never));
  auto waiting = std::async(std::launch::async, [&] { return Fetch(silent.url("/l")); });
  ASSERT_TRUE(silent.WaitForRequests(1));
  cancel_ = true;
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(waiting.get().outcome, Outcome::kFailed);
  EXPECT_TRUE(TempFolderEmpty());
}

TEST_F(ProxyListFetchTest, OversizedBodiesAndMissingFoldersFail) {
  ScriptedHttpServer server(ServeFile(std::string(5000, 'a'), "text/plain"));
  ProxyListFetchOptions small;
  // The limit of 1000 bytes is below the 5000-byte body, so the fetch fails and removes what it
  // wrote.
  small.maxBytes = 1000;
  ProxyListFetch r = FetchProxyList(server.url("/l"), temp_.path(), cancel_, small);
  EXPECT_EQ(r.outcome, Outcome::kFailed);
  EXPECT_TRUE(TempFolderEmpty());
  // A folder that does not exist makes the temporary file impossible, and the error text names
  // that.
  r = FetchProxyList(server.url("/l"), temp_.path() + "/missing", cancel_);
  EXPECT_EQ(r.outcome, Outcome::kFailed);
  EXPECT_NE(r.error.find("temporary file"), std::string::npos);
  // Only web addresses are fetched.
  r = Fetch("file:///etc/passwd");
  EXPECT_EQ(r.outcome, Outcome::kFailed);
  EXPECT_TRUE(TempFolderEmpty());
}

}  // namespace
}  // namespace halvoreen
