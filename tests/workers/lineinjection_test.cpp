// Line breaks never reach the wire: the FTP client sends no command holding one, a job record
// that holds one in an address part or a header value halts its connection before anything is
// sent, and a redirect to such an address is refused. The servers record what they receive.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "store/translation.h"
#include "tests/support/engine_harness.h"
#include "tests/support/peers.h"
#include "workers/ftpclient.h"

namespace halvoreen {
namespace {

using namespace test;
using namespace std::string_literals;

bool AnyHolds(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& line : lines)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

TEST(FtpClientLineBreaks, NoCommandHoldingALineBreakIsSent) {
  RecordingFtpPeer server("content", "file.bin");
  FtpClient client;
  client.readTimeoutMs = 5000;
  client.Connect("127.0.0.1", server.port());
  client.Login("anonymous", "guest");
  auto refused = [](const std::function<void()>& send) {
    try {
      send();
    } catch (const FtpError& e) {
      return e.kind == FtpError::kLineBreak ? std::string(e.what())
                                            : "kind " + std::to_string(e.kind);
    }
    return std::string("sent");
  };
  const std::string what[] = {
      refused([&] { client.Command("SIZE file.bin\r\nDELE victim"); }),
      refused([&] { client.Exchange("SIZE file.bin\nDELE victim"); }),
      refused([&] { client.Exchange("SIZE file.bin\rDELE victim"); }),
      refused([&] { client.Command("SIZE file.bin\0DELE victim"s); }),
      refused([&] { client.Login("anonymous\r\nDELE victim", "guest"); }),
      refused([&] { client.Login("anonymous", "secret\r\nDELE victim"); }),
      refused(
          [&] { client.Retrieve("RETR file.bin\r\nDELE victim", -1, nullptr, nullptr, nullptr); }),
  };
  for (const std::string& w : what) {
    EXPECT_NE(w.find("A line break or NUL character in the argument of"), std::string::npos) << w;
    EXPECT_EQ(w.find("secret"), std::string::npos) << "the argument is not repeated: " << w;
  }
  // The connection is still good, and the server never saw a second command.
  EXPECT_EQ(client.Command("SIZE file.bin").code, 213);
  client.Quit();
  const std::vector<std::string> lines = server.lines();
  EXPECT_TRUE(server.commands("DELE").empty());
  EXPECT_FALSE(AnyHolds(lines, "victim"));
  EXPECT_FALSE(AnyHolds(lines, "\\x"));
  EXPECT_EQ(server.commands("SIZE"), std::vector<std::string>{"SIZE file.bin"});
}

struct StoredCase {
  const char* what;
  std::map<std::string, std::string> keys;  // written over the job's record
  const char* named;                        // the value the log names
};

// Jobs whose records were written by hand or by an older version: the connection halts with the
// reason, logging the value that holds the line break, and the server is never contacted. (A
// record cannot hold a NUL: its cipher stores it as the byte 0xFF.)
TEST(StoredLineBreaks, AnFtpJobThatHoldsOneSendsNothing) {
  RecordingFtpPeer server(RandomBytes(5000, 2), "file.bin");
  const std::string clean = server.url("/pub/file.bin");
  const StoredCase cases[] = {
      {"encoded in the file name", {{"serverfilename0", "file.bin%0d%0aDELE%20victim"}}, "path"},
      {"raw in the folder", {{"serverpath0", "/pub\r\nDELE victim/"}}, "path"},
      {"encoded in the user name", {{"username0", "anonymous%0d%0aDELE%20victim"}}, "user name"},
      {"raw in the password", {{"password0", "guest\nDELE victim"}}, "password"},
      {"raw in the server", {{"Server0", "127.0.0.1\r\nDELE victim"}}, "server"},
      {"in the address", {{"URL0", server.url("/pub/file.bin%0d%0aDELE%20victim")}}, "address"},
  };
  for (const StoredCase& c : cases) {
    SCOPED_TRACE(c.what);
    EngineHarness h;
    const std::string job = h.AddJob(clean, 3, 8192, c.keys);
    ASSERT_EQ(h.Run(job, 30000), kStateStop);
    ASSERT_FALSE(h.listener().halts[job].empty());
    EXPECT_EQ(h.listener().halts[job].back(), HaltReason::kLineBreak);
    EXPECT_TRUE(h.Logged(job, FormatMessage(T("A line break or NUL character in the %s; nothing "
                                              "is sent"),
                                            c.named, 0)));
    EXPECT_TRUE(server.lines().empty()) << server.lines().front();
  }
  // The same job without the line break downloads from the same server.
  EngineHarness h;
  const std::string job = h.AddJob(clean, 1);
  EXPECT_EQ(h.Run(job, 30000), kStateDone);
  EXPECT_FALSE(server.lines().empty());
  EXPECT_TRUE(server.commands("DELE").empty());
}

TEST(StoredLineBreaks, AnHttpJobThatHoldsOneSendsNoRequest) {
  ScriptedHttpServer server(ServeFile(RandomBytes(5000, 3)));
  const StoredCase cases[] = {
      {"user agent", {{"HttpUserAgent", "Agent/1\r\nX-Injected: yes"}}, "user agent"},
      {"referer", {{"HttpReferer", "http://page/\nX-Injected: yes"}}, "referer"},
      {"raw in the path",
       {{"URL0", server.url("/a\r\nX-Injected: yes/f.bin")},
        {"serverpath0", "/a\r\nX-Injected: yes/"}},
       "address"},
  };
  for (const StoredCase& c : cases) {
    SCOPED_TRACE(c.what);
    EngineHarness h;
    const std::string job = h.AddJob(server.url("/f.bin"), 2, 8192, c.keys);
    ASSERT_EQ(h.Run(job, 30000), kStateStop);
    ASSERT_FALSE(h.listener().halts[job].empty());
    EXPECT_EQ(h.listener().halts[job].back(), HaltReason::kLineBreak);
    EXPECT_TRUE(h.Logged(job, FormatMessage(T("A line break or NUL character in the %s; nothing "
                                              "is sent"),
                                            c.named, 0)));
    EXPECT_EQ(server.request_count(), 0u);
  }
}

// The job's own address, sent as the Referer when the job names none, is checked where the
// request is built: the request is never sent.
TEST(StoredLineBreaks, TheRequestBuilderSendsNoHeaderValueHoldingOne) {
  ScriptedHttpServer server(ServeFile(RandomBytes(5000, 4)));
  EngineHarness h;
  const std::string job =
      h.AddJob(server.url("/f.bin"), 1, 8192, {{"URL", server.url("/f.bin\r\nX-Injected: yes")}});
  ASSERT_EQ(h.Run(job, 30000), kStateStop);
  EXPECT_EQ(h.listener().halts[job].back(), HaltReason::kLineBreak);
  EXPECT_TRUE(h.Logged(job, T("Error") + ": A line break or NUL character in the value of "
                                         "Referer; the request was not sent"));
  EXPECT_EQ(server.request_count(), 0u);
}

// A redirect to an ftp:// address that holds an encoded line break: refused with its reason,
// and the FTP server never hears from the job.
TEST(RedirectLineBreaks, ARedirectToSuchAnAddressIsRefused) {
  RecordingFtpPeer ftp(RandomBytes(5000, 5), "file.bin");
  const std::string hostile = ftp.url("/file.bin%0d%0aDELE%20victim");
  ScriptedHttpServer server(Always(Reply::Redirect(302, hostile)));
  EngineHarness h;
  const std::string job = h.AddJob(server.url("/f.bin"), 2);
  ASSERT_EQ(h.Run(job, 30000), kStateStop);
  EXPECT_EQ(h.listener().halts[job].back(), HaltReason::kBadRedirect);
  EXPECT_TRUE(h.Logged(job, T("Line break in the address")));
  EXPECT_EQ(h.Value(job, "ReUrl0"), "");
  EXPECT_TRUE(ftp.lines().empty()) << ftp.lines().front();
  // The same redirect without the line break is followed to the FTP server.
  server.SetHandler(Always(Reply::Redirect(302, ftp.url("/file.bin"))));
  EngineHarness h2;
  const std::string job2 = h2.AddJob(server.url("/g.bin"), 1);
  EXPECT_EQ(h2.Run(job2, 30000), kStateDone);
  EXPECT_FALSE(ftp.commands("RETR").empty());
}

}  // namespace
}  // namespace halvoreen
