// halvoreen-get on a network that goes away: a server that stops for a while costs a pause, not
// the download; --retry-for bounds the wait, and 0 keeps the ten-attempt rule.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "app/get/exitstatus.h"
#include "tests/app/get/get_fixture.h"
#include "tests/support/peers.h"

namespace halvoreen {
namespace {

using namespace test;

bool WaitForLog(Process& p, const std::string& text) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (p.log().find(text) == std::string::npos) {
    if (p.WaitExit(std::chrono::milliseconds(50)) || std::chrono::steady_clock::now() > until)
      return false;
  }
  return true;
}

TEST_F(GetTest, AServerThatStopsForAWhileCostsAPauseNotTheDownload) {
  // Four connections at 256 KiB/s each; the server stops once data flows and starts again once
  // a connection has waited twice (1 s, then 2 s of its growing pause).
  std::string content = RandomBytes(6 * 1024 * 1024, 21);
  TempDir www;
  WriteFile(www.file("o.bin"), content);
  NginxPeer nginx({.root = www.path(), .limit_rate = 256 * 1024});
  auto p = Start({"-n", "4", "--delay", "1", "-d", Dir(), nginx.url("/limited/o.bin")}, "o.log");
  ASSERT_TRUE(WaitForLog(*p, "Receiving data...")) << p->log();
  nginx.Stop();
  ASSERT_TRUE(WaitForLog(*p, "Retrying in 2 s: ")) << p->log();
  nginx.Start();
  const auto rc = p->WaitExit(std::chrono::seconds(120));
  ASSERT_TRUE(rc) << p->log();
  EXPECT_EQ(*rc, kExitDone) << p->log();
  EXPECT_TRUE(ReadFile(Dir() + "/o.bin") == content);
  EXPECT_EQ(p->log().find("attempts in a row failed"), std::string::npos) << p->log();
}

TEST_F(GetTest, RetryForBoundsTheWaitAndZeroKeepsTheTenAttempts) {
  struct Case {
    const char* retryFor;
    const char* said;  // the line that ends the connection
  };
  const Case cases[] = {
      {"0", "10 attempts in a row failed, the connection ends"},
      {"2s", "Nothing was received for 2 seconds, the connection ends"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.retryFor);
    const std::string url = "http://127.0.0.1:" + std::to_string(FreePort()) + "/x.bin";
    std::string out;
    const int rc =
        Get({"-n", "2", "--delay", "0", "--retry-for", c.retryFor, "-d", Dir(), url}, &out);
    EXPECT_EQ(rc, kExitNetwork) << out;
    EXPECT_NE(out.find(c.said), std::string::npos) << out;
    // Only a wait says so, and -q says nothing but the end.
    EXPECT_EQ(out.find("Retrying in") != std::string::npos, std::string(c.retryFor) != "0") << out;
  }
  const std::string url = "http://127.0.0.1:" + std::to_string(FreePort()) + "/q.bin";
  std::string out;
  EXPECT_EQ(Get({"-q", "--delay", "0", "--retry-for", "1", "-d", Dir(), url}, &out), kExitNetwork);
  EXPECT_EQ(out.find("Retrying in"), std::string::npos) << out;
}

TEST_F(GetTest, AMissingFileAndARedirectLoopStillEndAtOnce) {
  ScriptedHttpServer server([](const Request& r) {
    // /loop -> /b -> /c -> /b ...
    if (r.path() == "/loop" || r.path() == "/c") return Reply::Redirect(302, "/b");
    if (r.path() == "/b") return Reply::Redirect(302, "/c");
    return Reply::Status(404);
  });
  for (const char* path : {"/gone.bin", "/loop"}) {
    SCOPED_TRACE(path);
    auto p = Start({"--delay", "1", "-d", Dir(), server.url(path)}, "end.log");
    // Bounded well below the ten minutes a failure that may heal is waited out.
    const auto rc = p->WaitExit(std::chrono::seconds(30));
    ASSERT_TRUE(rc) << p->log();
    EXPECT_EQ(*rc, kExitNotFound) << p->log();
    EXPECT_EQ(p->log().find("Retrying in"), std::string::npos) << p->log();
  }
}

}  // namespace
}  // namespace halvoreen
