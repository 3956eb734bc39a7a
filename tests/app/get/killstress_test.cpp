// A download killed again and again at random moments: after every kill the job file counts
// only bytes that are in the partial file as the server has them, and the finished file is the
// server's. Five kills in the everyday run; HALVOREEN_STRESS_KILLS asks for more (the test
// labelled "stress" makes twenty), and HALVOREEN_STRESS_SEED repeats the moments of a run.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "store/inidocument.h"
#include "tests/app/get/get_fixture.h"

namespace halvoreen {
namespace {

using namespace test;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A whole number from the environment, or fallback when unset or not a number.
unsigned EnvNumber(const char* name, unsigned fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  return *end == '\0' ? static_cast<unsigned>(value) : fallback;
}

TEST_F(GetTest, KillsAtRandomMomentsLoseNothing) {
  const int kills = static_cast<int>(EnvNumber("HALVOREEN_STRESS_KILLS", 5));
  const unsigned seed = EnvNumber("HALVOREEN_STRESS_SEED", std::random_device{}());
  SCOPED_TRACE("HALVOREEN_STRESS_SEED=" + std::to_string(seed) + " repeats these moments");
  TempDir www;
  // 24 MiB for twenty kills, and as much a kill for any other number: the kills meet a running
  // download.
  const std::string content = RandomBytes(static_cast<size_t>(kills) * (24 << 20) / 20, 70);
  WriteFile(www.file("k.bin"), content);
  NginxPeer nginx(NginxOptions{www.path(), 1024 * 1024});
  // Frequent job-file writes, so that kills land in and between them.
  WriteFile(sandbox_.path("Halvoreen.ini"), "[BaseOption]\r\nAutoSaveJob=64\r\n");
  const std::string url = nginx.url("/limited/k.bin");
  const std::string target = Dir() + "/k.bin";
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> moment(0, 500);
  int endedByItself = 0;
  for (int kill = 1; kill <= kills; ++kill) {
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
  EXPECT_LT(endedByItself, (kills + 1) / 2);  // the kills met a running download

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
