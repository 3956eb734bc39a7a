// The FTP worker against vsftpd, a second real server, in passive and in active mode.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/engine_harness.h"
#include "tests/support/ftp_peer.h"

namespace halvoreen::test {
namespace {

class VsftpdTest : public ::testing::Test {
 protected:
  VsftpdTest() {
    // vsftpd lists a folder only when others may read it.
    std::filesystem::permissions(files_.path(), std::filesystem::perms(0755));
    WriteText(files_.file("v.bin"), RandomBytes(2'500'000, 11));
    sha_ = Sha256OfFile(files_.file("v.bin"));
  }
  // The commands of the job's connections that the worker logged.
  bool Sent(const std::string& job, const std::string& prefix) {
    for (const LogEntry& e : h_.listener().log)
      if (e.jobKey == job && e.level == "<<- " && e.text.rfind(prefix, 0) == 0) return true;
    return false;
  }

  TempDir files_{"halvoreen-vsftpdfiles"};
  std::string sha_;
  EngineHarness h_;
};

TEST_F(VsftpdTest, DirectConnectionUsesPassiveMode) {
  VsftpdPeer server(files_.path());
  const std::string job = h_.AddJob(server.url("/v.bin"), 4);
  ASSERT_EQ(h_.Run(job), kStateDone) << server.log();
  EXPECT_EQ(Sha256OfFile(h_.downloads() + "/v.bin"), sha_);
  EXPECT_TRUE(Sent(job, "PASV"));
  EXPECT_FALSE(Sent(job, "PORT"));
  EXPECT_NE(h_.Value(job, "FileDate"), "No Date");
}

TEST_F(VsftpdTest, PassiveFlagZeroUsesActiveMode) {
  VsftpdPeer server(files_.path());
  // An entry the FTP worker does not take as a proxy still carries the passive flag.
  h_.SetSetting("ProxyList", "active", "127.0.0.1:1@HTTP <CONNECT>(^)[00]");
  std::map<std::string, std::string> keys;
  for (int k = 0; k < 10; ++k) keys["ProxyFtp" + std::to_string(k)] = "active";
  const std::string job = h_.AddJob(server.url("/v.bin"), 4, 8192, keys);
  ASSERT_EQ(h_.Run(job), kStateDone) << server.log();
  EXPECT_EQ(Sha256OfFile(h_.downloads() + "/v.bin"), sha_);
  EXPECT_TRUE(Sent(job, "PORT 127,0,0,1,"));
  EXPECT_FALSE(Sent(job, "PASV"));
  EXPECT_NE(server.log().find("PORT"), std::string::npos) << server.log();
}

}  // namespace
}  // namespace halvoreen::test
