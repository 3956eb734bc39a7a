// A download killed again and again at random moments: after every kill the job file counts
// only bytes that are in the partial file as the server has them, and the finished file is the
// server's.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <random>

#include "store/inidocument.h"
#include "tests/app/get/get_fixture.h"

namespace halvoreen {
namespace {

using namespace test;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST_F(GetTest, TwentyKillsAtRandomMomentsLoseNothing) {
  TempDir www;
  const std::string content = RandomBytes(24 * 1024 * 1024, 70);
  WriteFile(www.file("k.bin"), content);
  NginxPeer nginx(NginxOptions{www.path(), 1024 * 1024});
  // Frequent job-file writes, so that kills land in and between them.
  WriteFile(sandbox_.path("Halvoreen.ini"), "[BaseOption]\r\nAutoSaveJob=64\r\n");
  const std::string url = nginx.url("/limited/k.bin");
  const std::string target = Dir() + "/k.bin";
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> moment(0, 500);
  int endedByItself = 0;
  for (int kill = 1; kill <= 20; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    auto p = Start({"-n", "4", "-d", Dir(), url}, "k.log");
    std::this_thread::sleep_for(std::chrono::milliseconds(moment(random)));
    ::kill(p->pid(), SIGKILL);
    const auto code = p->WaitExit(10s);
    ASSERT_TRUE(code.has_value());
    endedByItself += *code != 128 + SIGKILL;
    EXPECT_EQ(RecordedBytesDiffer(JobFile(), target, content), "");
    if (fs::exists(JobFile())) {
      EXPECT_FALSE(IniDocument::Parse(ReadFile(JobFile())).HasSection("")) << ReadFile(JobFile());
    }
  }
  EXPECT_LT(endedByItself, 10);  // the kills met a running download

  std::string out;
  ASSERT_EQ(Get({url}, &out), 0) << out;
  WriteFile(sandbox_.path("k.src"), content);
  EXPECT_EQ(Sha256OfFile(target), Sha256OfFile(sandbox_.path("k.src")));
  EXPECT_FALSE(fs::exists(target + ".qvd"));
  for (const auto& e : fs::directory_iterator(sandbox_.dir()))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

}  // namespace
}  // namespace halvoreen
