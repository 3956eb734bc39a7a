/*
 * Tests SaveFolderProblem, which returns an empty string for a folder that downloads can be saved
 * in, and otherwise a message that contains the folder. A folder that does not exist yet counts as
 * usable. A path that runs through a regular file is "not a folder". Paths under /proc that cannot
 * be used give the folder, a colon and a system message. Checking a real, empty folder leaves it
 * empty.
 */
#include "store/savefolder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/sandbox.h"

namespace halvoreen {
namespace {

using namespace test;

TEST(SaveFolder, UsableFoldersAndTheirProblems) {
  Sandbox box;
  WriteFile(box.path("plain"), "x");
  std::filesystem::create_directories(box.path("locked"));
  struct Case {
    std::string folder;
    std::string problem;  // part of the text; empty: usable
  };
  // The first two cases show that a trailing slash is optional for an existing folder.
  const Case cases[] = {
      {box.dir() + "/", ""},
      {box.dir(), ""},
      {box.path("not/yet/made/"), ""},  // made at the job's start
      {box.path("plain/"), "is not a folder"},
      {box.path("plain/sub/"), "is not a folder"},
      {"/proc/", "/proc/: "},
      {"/proc/sys/new/", "/proc/sys/new/: "},
  };
  // For refused folders the test does not require an exact message, only that it contains the
  // expected fragment and the folder itself.
  for (const Case& c : cases) {
    const std::string problem = SaveFolderProblem(c.folder);
    if (c.problem.empty()) {
      EXPECT_EQ(problem, "") << c.folder;
    } else {
      EXPECT_NE(problem.find(c.problem), std::string::npos) << c.folder << ": " << problem;
      EXPECT_NE(problem.find(c.folder), std::string::npos) << problem;
    }
  }
  // The probe leaves nothing behind.
  EXPECT_TRUE(std::filesystem::is_empty(box.path("locked")));
  // A folder given without a trailing slash is accepted here too.
  EXPECT_EQ(SaveFolderProblem(box.path("locked")), "");
  EXPECT_TRUE(std::filesystem::is_empty(box.path("locked")));
}

}  // namespace
}  // namespace halvoreen
