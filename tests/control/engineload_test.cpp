// Taking a data folder: one program at a time, a job file that cannot be read stops everything
// before anything is written, temporary files of a killed run are cleared.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "control/engine.h"
#include "control/plainloop.h"
#include "tests/support/sandbox.h"

namespace halvoreen {
namespace {

using test::ReadFile;
using test::WriteFile;
namespace fs = std::filesystem;

class EngineLoadTest : public test::SandboxTest {
 protected:
  std::unique_ptr<Engine> NewEngine() {
    return std::make_unique<Engine>(loop_, DataFilesIn(sandbox_.dir()));
  }
  std::string JobFile() const { return sandbox_.path("Halvoreen.job"); }
  PlainEventLoop loop_;
};

TEST_F(EngineLoadTest, ASecondEngineOnTheFolderIsTurnedAwayAndWritesNothing) {
  const std::string stored = "[Jobs]\r\n1=\r\n\r\n";
  WriteFile(JobFile(), stored);
  auto first = NewEngine();
  ASSERT_FALSE(first->Load().has_value());
  auto second = NewEngine();
  const auto problem = second->Load();
  ASSERT_TRUE(problem.has_value());
  EXPECT_EQ(problem->kind, StartupProblem::kFolderBusy);
  EXPECT_EQ(problem->text, "The data folder " + sandbox_.dir() + " is in use by " +
                               program_invocation_short_name + " (process " +
                               std::to_string(getpid()) +
                               "). Only one program can use a data folder at a time.");
  second->store().AddJob("2");
  EXPECT_FALSE(second->FlushJobStore());
  second.reset();
  EXPECT_EQ(ReadFile(JobFile()), stored);
  first.reset();
  auto third = NewEngine();
  EXPECT_FALSE(third->Load().has_value());
  EXPECT_EQ(third->store().ListJobs(), std::vector<std::string>{"1"});
}

TEST_F(EngineLoadTest, AJobFileThatCannotBeReadStopsBeforeAnythingIsWritten) {
  fs::create_directory(JobFile());  // exists, cannot be read: EISDIR
  auto engine = NewEngine();
  const auto problem = engine->Load();
  ASSERT_TRUE(problem.has_value());
  EXPECT_EQ(problem->kind, StartupProblem::kJobFileUnreadable);
  EXPECT_EQ(problem->text.rfind(
                "Can't read the job file " + JobFile() + ": Is a directory. It is left", 0),
            0u)
      << problem->text;
  engine->store().AddJob("1");
  EXPECT_FALSE(engine->FlushJobStore());
  engine.reset();
  EXPECT_TRUE(fs::is_directory(JobFile()));
  EXPECT_TRUE(fs::is_empty(JobFile()));
}

TEST_F(EngineLoadTest, TemporaryFilesOfAKilledRunAreCleared) {
  for (const char* name :
       {"Halvoreen.job.tmpK1ll3d", "Halvoreen.ini.tmpK1ll3d", "halvoreen.job.bak.tmpK1ll3d",
        "Halvoreen.job.tmpNot-mine", "notes.tmpK1ll3d"})
    WriteFile(sandbox_.path(name), "x");
  auto engine = NewEngine();
  ASSERT_FALSE(engine->Load().has_value());
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(sandbox_.dir())) left.push_back(e.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"Halvoreen.job.tmpNot-mine", "Halvoreen.lock",
                                            "notes.tmpK1ll3d"}));
}

}  // namespace
}  // namespace halvoreen
