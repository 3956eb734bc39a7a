// Two jobs whose files have one name, in one data folder or in two: each gets a file of its own,
// none writes into a partial file it did not make, and none calls another's file its own.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/get/exitstatus.h"
#include "store/jobrecord.h"
#include "store/jobstore.h"
#include "store/numbers.h"
#include "tests/app/get/get_fixture.h"
#include "workers/fileowner.h"

namespace halvoreen {
namespace {

using namespace test;
namespace fs = std::filesystem;

constexpr size_t kSize = 1536 * 1024;

// Serves content slowly, so that a run can be stopped halfway.
Handler Trickle(const std::string& content) {
  return [content](const Request& r) {
    Reply reply = Reply::File(r, content);
    reply.rate = 128 * 1024;
    return reply;
  };
}

class OneFileTest : public GetTest {
 protected:
  // A value of the first job of the current data folder's job file; empty when there is none.
  std::string StoredValue(const std::string& key) const {
    std::atomic<bool> stop{false};
    JobStore store(stop);
    if (!store.Load(JobFile()) || store.ListJobs().empty()) return {};
    return store.ReadJobValue(store.ListJobs()[0], key, "");
  }
  // Uses home as the data folder from now on (job file flushed often, so that a stop halfway
  // finds progress recorded).
  void UseDataFolder(const std::string& home) {
    home_ = home;
    fs::create_directories(home_);
    WriteFile(home_ + "/Halvoreen.ini", "[BaseOption]\r\nAutoSaveJob=16\r\n");
  }
  // Runs halvoreen-get until its job file counts received bytes, then stops it as Ctrl-C does.
  void StopHalfway(std::vector<std::string> args) {
    auto p = Start(std::move(args), "halfway.log");
    ASSERT_TRUE(
        WaitUntil([&] { return IntOr(StoredValue("currsize"), 0) > 0; }, std::chrono::seconds(30)))
        << p->log();
    kill(p->pid(), SIGINT);
    EXPECT_EQ(p->WaitExit(std::chrono::seconds(20)), kExitInterrupted) << p->log();
  }
};

TEST_F(OneFileTest, TwoServersFilesOfOneNameEachEndUnderANameOfTheirOwn) {
  UseDataFolder(sandbox_.path("home"));
  const std::string first = RandomBytes(kSize, 71), second = RandomBytes(kSize, 72);
  ScriptedHttpServer one(Trickle(first)), two(Trickle(second));
  // The first job stops halfway: its partial file and its record have the name.
  StopHalfway({"-n", "2", "-d", Dir(), one.url("/setup.exe")});
  ASSERT_TRUE(fs::exists(Dir() + "/setup.exe.qvd"));
  // The second job's server names the same file: it takes the next free name.
  two.SetHandler(ServeFile(second));
  std::string out;
  ASSERT_EQ(Get({"-n", "2", "-d", Dir(), two.url("/setup.exe")}, &out), 0) << out;
  EXPECT_NE(
      out.find(Dir() + "/setup.exe is taken; the file is saved as " + Dir() + "/setup (1).exe"),
      std::string::npos)
      << out;
  EXPECT_EQ(ReadFile(Dir() + "/setup (1).exe"), second);
  // The first job resumes into its own file.
  one.SetHandler(ServeFile(first));
  ASSERT_EQ(Get({one.url("/setup.exe")}, &out), 0) << out;
  EXPECT_EQ(ReadFile(Dir() + "/setup.exe"), first);
  // Each finished job knows its own file.
  ASSERT_EQ(Get({two.url("/setup.exe")}, &out), 0) << out;
  EXPECT_EQ(out, "Already complete: " + Dir() + "/setup (1).exe\n" + Dir() + "/setup (1).exe\n");
  ASSERT_EQ(Get({one.url("/setup.exe")}, &out), 0) << out;
  EXPECT_EQ(out, "Already complete: " + Dir() + "/setup.exe\n" + Dir() + "/setup.exe\n");
  // A name given on the command line gives way as well, and the program says so first.
  const std::string third = RandomBytes(1000, 73);
  ScriptedHttpServer three(ServeFile(third));
  ASSERT_EQ(Get({"-d", Dir(), "-o", "setup.exe", three.url("/other.bin")}, &out), 0) << out;
  EXPECT_EQ(
      out.rfind(Dir() + "/setup.exe is taken; the file is saved as " + Dir() + "/setup (2).exe\n",
                0),
      0u)
      << out;
  EXPECT_EQ(ReadFile(Dir() + "/setup (2).exe"), third);
  EXPECT_EQ(ReadFile(Dir() + "/setup.exe"), first);
  EXPECT_EQ(ReadFile(Dir() + "/setup (1).exe"), second);
}

TEST_F(OneFileTest, AProgramNeverWritesIntoAPartialFileAnotherProgramMade) {
  const std::string homeA = sandbox_.path("a"), homeB = sandbox_.path("b");
  const std::string first = RandomBytes(kSize, 81), second = RandomBytes(kSize, 82);
  ScriptedHttpServer one(Trickle(first)), two(Trickle(second));
  const std::string partial = Dir() + "/f.bin.qvd";
  // B's job stops halfway; its partial file is then removed by hand, and A's job, in a data
  // folder of its own, makes one of the same name.
  UseDataFolder(homeB);
  StopHalfway({"-n", "2", "-d", Dir(), two.url("/f.bin")});
  ASSERT_TRUE(fs::remove(partial));
  UseDataFolder(homeA);
  StopHalfway({"-n", "2", "-d", Dir(), one.url("/f.bin")});
  const std::string before = ReadFile(partial);
  // B's job finds a partial file it did not make: it halts and says why.
  UseDataFolder(homeB);
  two.SetHandler(ServeFile(second));
  std::string out;
  EXPECT_EQ(Get({two.url("/f.bin")}, &out), kExitFileError) << out;
  EXPECT_NE(out.find("halvoreen-get: The partial file " + partial + " was not made by this job"),
            std::string::npos)
      << out;
  EXPECT_EQ(ReadFile(partial), before);
  // A's job resumes its own file to its end.
  UseDataFolder(homeA);
  one.SetHandler(ServeFile(first));
  ASSERT_EQ(Get({one.url("/f.bin")}, &out), 0) << out;
  EXPECT_EQ(ReadFile(Dir() + "/f.bin"), first);
  // A's finished file has the size of B's: B does not call it complete, it downloads its own
  // file under a free name.
  UseDataFolder(homeB);
  ASSERT_EQ(Get({two.url("/f.bin")}, &out), 0) << out;
  EXPECT_EQ(out.find("Already complete"), std::string::npos) << out;
  EXPECT_EQ(ReadFile(Dir() + "/f (1).bin"), second);
  EXPECT_EQ(ReadFile(Dir() + "/f.bin"), first);
}

TEST_F(OneFileTest, AJobOfAnOlderVersionResumesItsOwnPartialFile) {
  UseDataFolder(sandbox_.path("home"));
  const std::string content = RandomBytes(kSize, 91);
  ScriptedHttpServer server(Trickle(content));
  StopHalfway({"-n", "3", "-d", Dir(), server.url("/old.bin")});
  const std::string identity = StoredValue(std::string(jobkey::kPartialFileId));
  ASSERT_FALSE(identity.empty());
  // The record as an older version wrote it: without the partial file's identity.
  std::ifstream in(JobFile(), std::ios::binary);
  std::stringstream kept;
  for (std::string line; std::getline(in, line);)
    if (line.rfind(std::string(jobkey::kPartialFileId) + "=", 0) != 0) kept << line << '\n';
  in.close();
  WriteFile(JobFile(), kept.str());
  ASSERT_TRUE(StoredValue(std::string(jobkey::kPartialFileId)).empty());
  server.SetHandler(ServeFile(content));
  std::string out;
  ASSERT_EQ(Get({server.url("/old.bin")}, &out), 0) << out;
  EXPECT_EQ(ReadFile(Dir() + "/old.bin"), content);
  // Taken as its own once, and known from then on.
  EXPECT_EQ(StoredValue(std::string(jobkey::kPartialFileId)), identity);
}

}  // namespace
}  // namespace halvoreen
