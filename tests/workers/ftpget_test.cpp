// halvoreen-get on an ftp:// address, as a user runs it: killed with SIGKILL in the middle of a
// download and started again, it resumes and completes the file.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "store/jobrecord.h"
#include "store/jobstore.h"
#include "tests/support/engine_harness.h"
#include "tests/support/ftp_peer.h"
#include "tests/support/sandbox.h"

namespace halvoreen::test {
namespace {

TEST(FtpGet, KilledAndRunAgainItCompletesTheFile) {
  const std::string program = HALVOREEN_BINARY_DIR "/halvoreen-get";
  ASSERT_TRUE(std::filesystem::exists(program)) << "build the halvoreen-get target first";
  Sandbox home;
  TempDir files("halvoreen-getfiles");
  const size_t size = 1'500'000;
  WriteText(files.file("k.bin"), RandomBytes(size, 5));
  const std::string sha = Sha256OfFile(files.file("k.bin"));
  FtpPeer server({.root = files.path(), .rate = 150'000});
  const std::string target = home.path("out");
  const std::vector<std::string> args = {
      program, "-q", "-n", "3", "-d", target, server.url("/k.bin")};
  const EnvList env = {{"HALVOREEN_HOME", home.dir()}, {"LANG", "C"}};

  {
    Process first(args, home.path("first.log"), env);
    // Killed once the partial file exists and the job file has recorded some progress.
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(target + "/k.bin.qvd"); },
                          milliseconds(20000)))
        << first.log();
    // Progress, not only the write that recorded the partial file: a kill right after that one
    // leaves nothing to resume from.
    const auto recorded = [&] {
      std::atomic<bool> stop{false};
      JobStore store(stop);
      if (!store.Load(home.path("Halvoreen.job"))) return false;
      for (const std::string& job : store.ListJobs())
        if (JobRecordView(store, job).CurrSize() > 0) return true;
      return false;
    };
    ASSERT_TRUE(WaitUntil(recorded, milliseconds(20000))) << first.log();
    ASSERT_EQ(kill(first.pid(), SIGKILL), 0);
    ASSERT_EQ(first.WaitExit(milliseconds(5000)), 128 + SIGKILL);
  }
  ASSERT_FALSE(std::filesystem::exists(target + "/k.bin"));
  const size_t logBefore = server.log().size();

  Process second(args, home.path("second.log"), env);
  ASSERT_EQ(second.WaitExit(milliseconds(60000)), 0) << second.log();
  EXPECT_EQ(Sha256OfFile(target + "/k.bin"), sha);
  EXPECT_FALSE(std::filesystem::exists(target + "/k.bin.qvd"));
  // The second run resumed: its transfers start at recorded offsets.
  EXPECT_NE(server.log().substr(logBefore).find("<- REST "), std::string::npos);
  EXPECT_EQ(server.log().substr(logBefore).find("<- LIST"), std::string::npos);
}

}  // namespace
}  // namespace halvoreen::test
