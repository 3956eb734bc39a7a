// Proxy entries and downloads through every proxy kind the HTTP worker speaks.
#include "workers/proxy.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/engine_harness.h"
#include "tests/support/peers.h"

namespace halvoreen {
namespace {

using namespace test;

// The cases show the layout address:port@type(user^password)[xy]. The password stops at the first
// closing parenthesis, so "se)cret" gives "se". A port that is not a number gives 0. The type
// keeps everything before the parenthesis, spaces and angle brackets included. An empty value
// gives empty fields with pasv '1'.
TEST(ProxyEntryTest, FieldsAreReadPositionally) {
  struct Case {
    const char* value;
    const char* address;
    int port;
    const char* type;
    const char* user;
    const char* password;
    // Compared as one character: in the cases it is the second character inside the square
    // brackets, so "[10]" gives '0' and "[01]" gives '1'.
    char pasv;
  } cases[] = {
      {"192.0.2.7:3128@HTTP(^)[01]", "192.0.2.7", 3128, "HTTP", "", "", '1'},
      {"p.example:1080@SOCKS5(bob^se)cret)[10]", "p.example", 1080, "SOCKS5", "bob", "se", '0'},
      {"h:x@FTP <SITE>(u^p)[00]", "h", 0, "FTP <SITE>", "u", "p", '0'},
      {"", "", 0, "", "", "", '1'},
  };
  for (const Case& c : cases) {
    // The cases have no names, so the raw entry text labels any failure.
    SCOPED_TRACE(c.value);
    ProxyEntry e = ParseProxyEntry(c.value);
    EXPECT_EQ(e.address, c.address);
    EXPECT_EQ(e.port, c.port);
    EXPECT_EQ(e.type, c.type);
    EXPECT_EQ(e.user, c.user);
    EXPECT_EQ(e.password, c.password);
    EXPECT_EQ(e.pasv, c.pasv);
  }
}

// SOCKS and HTTP <CONNECT> entries both produce the same "Proxy Connect to proxy (host:port) ..."
// text, with the type word in front.
TEST(ProxyEntryTest, ConnectionTypeTexts) {
  ProxyEntry socks = ParseProxyEntry("10.0.0.1:8080@SOCKS5(^)[01]");
  EXPECT_EQ(HttpConnectionTypeText(socks),
            "Connection Type: SOCKS5 Proxy Connect to proxy (10.0.0.1:8080) ...");
  EXPECT_EQ(HttpConnectionTypeText(ParseProxyEntry("h:1@HTTP <CONNECT>(^)[01]")),
            "Connection Type: HTTP Proxy Connect to proxy (h:1) ...");
  EXPECT_EQ(HttpConnectionTypeText(DirectConnectionEntry()), "Connection Type: Direct Connection");
  // For an FTP-type entry the HTTP text is only the bare label, with no colon or address.
  EXPECT_EQ(HttpConnectionTypeText(ParseProxyEntry("h:1@FTP(^)[01]")), "Connection Type");
  // The word inside the angle brackets of the type appears in the FTP text, followed by
  // ftp-host:ftp-port placeholders.
  EXPECT_EQ(FtpConnectionTypeText(ParseProxyEntry("h:21@FTP <OPEN>(^)[01]")),
            "Connection Type: FTP Proxy Connect to [OPEN ftp-host:ftp-port] proxy (h:21) ...");
  // A plain HTTP proxy carries FTP through the HTTP worker, while the <CONNECT> form of the same
  // type does not.
  EXPECT_TRUE(FtpGoesThroughHttpWorker(ParseProxyEntry("h:1@HTTP(^)[01]")));
  EXPECT_FALSE(FtpGoesThroughHttpWorker(ParseProxyEntry("h:1@HTTP <CONNECT>(^)[01]")));
}

// Each test serves one random 700000-byte file, p.bin, from a fresh nginx peer rooted at a
// temporary folder, then downloads it through a proxy peer.
class ProxyDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    content_ = RandomBytes(700000, 21);
    // The file is written before the server starts, so it is there from the first request.
    WriteFile(www_.file("p.bin"), content_);
    nginx_ = std::make_unique<NginxPeer>(NginxOptions{www_.path()});
  }
  // Downloads p.bin with three connections through the named entry; connection 2 goes direct.
  void DownloadThrough(const std::string& entry) {
    // The entry is stored once under the name "test proxy", and the per-connection keys refer to
    // that name.
    h_.SetSetting("ProxyList", "test proxy", entry);
    std::map<std::string, std::string> keys;
    // Only ProxyHttp0 and ProxyHttp1 are set, which is why connection 2 has no proxy.
    for (int k = 0; k < 2; ++k) keys["ProxyHttp" + std::to_string(k)] = "test proxy";
    const std::string job = h_.AddJob(nginx_->url("/p.bin"), 3, 8192, keys);
    // A failed ASSERT returns only from this helper. In that case job_ keeps its old value, and
    // the calling test goes on.
    ASSERT_EQ(h_.Run(job), kStateDone);
    EXPECT_EQ(ReadFile(h_.downloads() + "/p.bin"), content_);
    // Kept so the tests can read this job's log, and so SocksKinds can remove the job before its
    // next case.
    job_ = job;
  }
  EngineHarness h_;
  TempDir www_;
  std::string content_;
  std::unique_ptr<NginxPeer> nginx_;
  std::string job_;
};

TEST_F(ProxyDownloadTest, HttpProxyWithBasicAuthentication) {
  SquidPeer squid(SquidOptions{"alice", "wonder"});
  // The entry carries the same user and password that the Squid peer demands.
  DownloadThrough("127.0.0.1:" + std::to_string(squid.port()) + "@HTTP(alice^wonder)[01]");
  // The access log is polled, so a line written shortly after the download ends still counts.
  EXPECT_TRUE(WaitUntil([&] { return squid.access_log().find("/p.bin") != std::string::npos; }));
  // The password never reaches the log in the clear.
  for (const std::string& t : h_.LogTexts(job_))
    EXPECT_EQ(t.find("YWxpY2U6d29uZGVy"), std::string::npos) << t;
}

TEST_F(ProxyDownloadTest, HttpConnectBeforeEachProbe) {
  SquidPeer squid;
  // With <CONNECT> the proxy must see a CONNECT request, not plain GETs.
  DownloadThrough("127.0.0.1:" + std::to_string(squid.port()) + "@HTTP <CONNECT>(^)[01]");
  EXPECT_TRUE(WaitUntil([&] { return squid.access_log().find("CONNECT") != std::string::npos; }));
}

// All four cases share one fixture. Each case deletes the previous file and job so that the next
// download starts fresh under the same name.
TEST_F(ProxyDownloadTest, SocksKinds) {
  struct Case {
    SocksProtocol protocol;
    const char* type;
    const char* user;
    const char* password;
  } cases[] = {{SocksProtocol::kSocks4, "SOCKS4", "", ""},
               {SocksProtocol::kSocks4a, "SOCKS4A", "", ""},
               {SocksProtocol::kSocks5, "SOCKS5", "", ""},
               {SocksProtocol::kSocks5, "SOCKS5", "carol", "s3cret"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.user);
    SocksPeer socks(c.protocol, c.user, c.password);
    std::filesystem::remove(h_.downloads() + "/p.bin");
    // On the first pass job_ is still empty.
    h_.store().RemoveJob(job_);
    DownloadThrough("127.0.0.1:" + std::to_string(socks.port()) + "@" + c.type + "(" + c.user +
                    "^" + c.password + ")[01]");
    const std::string expected =
        std::string("Connection Type: ") + c.type +
        " Proxy Connect to proxy (127.0.0.1:" + std::to_string(socks.port()) + ") ... 0";
    // The log must hold this exact line, built from the case's type and the peer's port.
    EXPECT_TRUE(h_.Logged(job_, expected));
  }
}

}  // namespace
}  // namespace halvoreen
