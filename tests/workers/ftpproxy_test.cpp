// How an ftp:// job reaches its server through each kind of proxy: the FTP proxy modes USER,
// SITE and OPEN (a scripted proxy that checks every form, and a real ftp-proxy), SOCKS 4, 4A
// and 5, and the HTTP route through squid.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "tests/support/engine_harness.h"
#include "tests/support/ftp_peer.h"
#include "tests/support/ftp_proxy_peer.h"
#include "tests/support/socks_peer.h"
#include "tests/support/squid_peer.h"

namespace halvoreen::test {
namespace {

// The client's lines in a scripted proxy's log, without the "C: " marker.
std::vector<std::string> ClientLines(const std::string& log) {
  // The rfind with position 0 is a prefix test, and substr(3) drops the three-character "C: "
  // marker.
  std::vector<std::string> out;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("C: ", 0) == 0) out.push_back(line.substr(3));
  return out;
}

class FtpProxyTest : public ::testing::Test {
 protected:
  // The fixture writes 600000 random bytes and keeps their SHA-256, so every download can be
  // compared with the served file.
  FtpProxyTest() {
    WriteText(files_.file("p.bin"), RandomBytes(600'000, 3));
    sha_ = Sha256OfFile(files_.file("p.bin"));
  }
  // A job for url whose connections all use the proxy entry value.
  std::string AddJobWithProxy(const std::string& url, const std::string& entry, int split = 1) {
    // The entry is stored under the ProxyList setting as "test proxy"; its text has the form
    // host:port@TYPE(user^password)[flags].
    h_.SetSetting("ProxyList", "test proxy", entry);
    std::map<std::string, std::string> keys;
    // ProxyFtp0 to ProxyFtp9 all name the same entry.
    for (int k = 0; k < 10; ++k) keys["ProxyFtp" + std::to_string(k)] = "test proxy";
    return h_.AddJob(url, split, 8192, keys);
  }
  void ExpectDownloaded(const std::string& job) {
    // Phase "4" is the finished state.
    EXPECT_EQ(h_.Value(job, "Phase"), "4");
    // Each job of a test has a name of its own ("p.bin", "p (1).bin", ...).
    EXPECT_EQ(Sha256OfFile(h_.Value(job, "LocalFile")), sha_);
  }

  TempDir files_{"halvoreen-ftpfiles"};
  std::string sha_;
  EngineHarness h_;
};

struct ModeCase {
  const char* type;
  const char* mode;
  bool proxyAccount;
  const char* typeText;  // the form named in the connection-type text
};

// Each proxy mode is run with and without a proxy account, and the first lines the client sends
// the scripted proxy must match the mode's exact form.
TEST_F(FtpProxyTest, EachFtpProxyModeNamesTheServerInItsExactForm) {
  FtpPeer server({.root = files_.path(), .user = "joe", .password = "pw", .anonymous = false});
  const std::string target = "127.0.0.1:" + std::to_string(server.port());
  const ModeCase cases[] = {
      {"FTP", "user", false, "USER ftp-user@ftp-host:ftp-port"},
      {"FTP", "user", true, "USER ftp-user@ftp-host:ftp-port"},
      {"FTP <SITE>", "site", false, "SITE ftp-host:ftp-port"},
      {"FTP <SITE>", "site", true, "SITE ftp-host:ftp-port"},
      {"FTP <OPEN>", "open", false, "OPEN ftp-host:ftp-port"},
      {"FTP <OPEN>", "open", true, "OPEN ftp-host:ftp-port"},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(std::string(c.type) + (c.proxyAccount ? " with a proxy account" : ""));
    // The previous case's download is removed before the next job is added.
    std::filesystem::remove(h_.downloads() + "/p.bin");
    FtpProxyPeer proxy({.mode = c.mode,
                        .user = c.proxyAccount ? "px" : "",
                        .password = c.proxyAccount ? "ppw" : ""});
    // "^" alone gives an empty user and password, meaning no proxy account.
    const std::string account = c.proxyAccount ? "px^ppw" : "^";
    const std::string job =
        AddJobWithProxy(server.url("/p.bin"), "127.0.0.1:" + std::to_string(proxy.port()) + "@" +
                                                  c.type + "(" + account + ")[01]");
    ASSERT_EQ(h_.Run(job), kStateDone) << proxy.log();
    ExpectDownloaded(job);
    // The scripted proxy writes "VIOLATION" to its log when a client line breaks the mode's form.
    EXPECT_EQ(proxy.log().find("VIOLATION"), std::string::npos) << proxy.log();
    std::vector<std::string> expected;
    // With an account the proxy login comes first; user mode then puts user@host:port into USER,
    // while SITE and OPEN name the target before a plain USER and PASS.
    if (c.proxyAccount) expected = {"USER px", "PASS ppw"};
    if (std::string(c.mode) == "user") {
      expected.insert(expected.end(), {"USER joe@" + target, "PASS pw"});
    } else {
      expected.insert(expected.end(), {(std::string(c.mode) == "site" ? "SITE " : "OPEN ") + target,
                                       "USER joe", "PASS pw"});
    }
    const std::vector<std::string> lines = ClientLines(proxy.log());
    // Only the first expected.size() client lines are compared, so the transfer commands after the
    // login are ignored.
    ASSERT_GE(lines.size(), expected.size()) << proxy.log();
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + expected.size()), expected);
    EXPECT_TRUE(h_.Logged(job, "Connection Type: FTP Proxy Connect to [" + std::string(c.typeText) +
                                   "] proxy (127.0.0.1:" + std::to_string(proxy.port()) +
                                   ") ... 0"));
    // The connect line names the server, not the proxy.
    EXPECT_TRUE(h_.Logged(job, "Connect to host (" + target + ") ..."));
  }
}

TEST_F(FtpProxyTest, UserModeWorksThroughARealFtpProxy) {
  // The test is skipped where the ftp-proxy program is not installed.
  if (!ProxySuitePeer::Available()) GTEST_SKIP() << "ftp-proxy is not installed";
  FtpPeer server({.root = files_.path()});
  ProxySuitePeer proxy;
  const std::string job = AddJobWithProxy(
      server.url("/p.bin"), "127.0.0.1:" + std::to_string(proxy.port()) + "@FTP(^)[01]", 2);
  ASSERT_EQ(h_.Run(job), kStateDone) << proxy.log();
  ExpectDownloaded(job);
  // The server saw the plain user name, the proxy the user@host:port form.
  EXPECT_NE(server.log().find("<- USER anonymous\n"), std::string::npos);
  bool namedTarget = false;
  // The harness log must hold the USER line naming the target, which is what the client sent to
  // the proxy, while the server received the plain name.
  for (const LogEntry& e : h_.listener().log)
    namedTarget = namedTarget ||
                  e.text == "USER anonymous@127.0.0.1:" + std::to_string(server.port()) + "\r\n";
  EXPECT_TRUE(namedTarget);
}

TEST_F(FtpProxyTest, SocksKindsCarryTheControlAndDataConnections) {
  FtpPeer server({.root = files_.path()});
  struct Case {
    SocksProtocol protocol;
    const char* type;
    const char* user;
  } cases[] = {
      {SocksProtocol::kSocks4, "SOCKS4", ""},
      {SocksProtocol::kSocks4a, "SOCKS4A", ""},
      {SocksProtocol::kSocks5, "SOCKS5", ""},
      {SocksProtocol::kSocks5, "SOCKS5", "sockuser"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.user);
    std::filesystem::remove(h_.downloads() + "/p.bin");
    const std::string user = c.user;
    SocksPeer socks(c.protocol, user, user.empty() ? "" : "sockpw");
    // A user name is paired with "sockpw", the same password the SOCKS peer was given.
    const std::string account = user.empty() ? "^" : user + "^sockpw";
    // Passive flag 0: active mode cannot pass a SOCKS proxy, so passive is used all the same.
    const std::string entry =
        "127.0.0.1:" + std::to_string(socks.port()) + "@" + c.type + "(" + account + ")[00]";
    const std::string job = AddJobWithProxy(server.url("/p.bin"), entry, 2);
    ASSERT_EQ(h_.Run(job), kStateDone);
    ExpectDownloaded(job);
    EXPECT_TRUE(h_.Logged(
        job, std::string("Connection Type: ") + c.type +
                 " Proxy Connect to proxy (127.0.0.1:" + std::to_string(socks.port()) + ") ... 0"));
    if (socks.socks4a()) {
      EXPECT_GE(socks.socks4a()->requests().size(), 2u);  // control and data
    }
  }
}

TEST_F(FtpProxyTest, AnUnreachableSocksProxyIsRetriedLikeAServer) {
  // A 50 ms retry interval lets two failed attempts come within the 20-second wait.
  h_.SetRetrySecond(std::chrono::milliseconds(50));
  FtpPeer server({.root = files_.path()});
  // The proxy's port comes from FreePort, and no peer is started on it.
  const int port = FreePort();
  const std::string job =
      AddJobWithProxy(server.url("/p.bin"), "127.0.0.1:" + std::to_string(port) + "@SOCKS5(^)[01]");
  ASSERT_TRUE(h_.Start(job));
  // Two "Error" entries show the failed proxy connect was retried instead of ending the job.
  ASSERT_TRUE(h_.loop().RunUntil([&] { return h_.LogTexts(job, "Error").size() >= 2; },
                                 std::chrono::seconds(20)));
  h_.engine().StopJob(job);
  ASSERT_EQ(h_.RunUntilEnded(job), kStateStop);
  // The first error names the host, though the proxy was what could not be reached.
  EXPECT_EQ(h_.LogTexts(job, "Error")[0], "Can't connect to host");
}

TEST_F(FtpProxyTest, AnHttpProxyEntryHandsTheFtpAddressToTheHttpWorker) {
  FtpPeer server({.root = files_.path()});
  SquidPeer squid;
  const std::string job = AddJobWithProxy(
      server.url("/p.bin"), "127.0.0.1:" + std::to_string(squid.port()) + "@HTTP(^)[01]");
  // The route through squid gets a longer limit of 90000.
  ASSERT_EQ(h_.Run(job, 90000), kStateDone);
  ExpectDownloaded(job);
  EXPECT_TRUE(h_.Logged(job, "Connection Type: HTTP Proxy Connect to proxy (127.0.0.1:" +
                                 std::to_string(squid.port()) + ") ... 0"));
  EXPECT_NE(squid.access_log().find("ftp://127.0.0.1:" + std::to_string(server.port()) + "/p.bin"),
            std::string::npos)
      << squid.access_log();
  // No entry may be the FTP login line, since the HTTP worker carries out no FTP dialogue itself.
  for (const LogEntry& e : h_.listener().log)
    EXPECT_NE(e.text, "USER anonymous\r\n");  // no FTP dialogue of its own
}

TEST_F(FtpProxyTest, AnHttpConnectEntryLeavesTheFtpWorkerWithoutProxy) {
  FtpPeer server({.root = files_.path()});
  // The entry points at port 1, yet the job completes, so the FTP worker connects directly and
  // logs "Connection Type 0".
  const std::string job =
      AddJobWithProxy(server.url("/p.bin"), "127.0.0.1:1@HTTP <CONNECT>(^)[01]");
  ASSERT_EQ(h_.Run(job), kStateDone);
  ExpectDownloaded(job);
  EXPECT_TRUE(h_.Logged(job, "Connection Type 0"));
}

}  // namespace
}  // namespace halvoreen::test
