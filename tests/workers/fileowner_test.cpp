// Whose partial file a job resumes: the one it made, the one an older version's record leaves
// it, and never another.
#include "workers/fileowner.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "store/jobrecord.h"
#include "tests/support/engine_harness.h"
#include "tests/support/peers.h"
#include "workers/partialfile.h"

namespace halvoreen {
namespace {

using namespace test;
namespace fs = std::filesystem;

// Each case leaves half the file in the partial file and sets up a noted identity, or none; the
// job either resumes to the whole file or halts with a file error and leaves the partial file
// untouched.
TEST(FileOwnerTest, AJobResumesOnlyAPartialFileOfItsOwn) {
  const std::string content = RandomBytes(300000, 5);
  // With 300000 bytes, half is 150000, the progress the job's single block records.
  const size_t half = content.size() / 2;
  ScriptedHttpServer server(ServeFile(content));
  const struct Case {
    const char* what;
    const char* noted;  // "own": the partial file's identity; "other": another file's
    bool twin;          // a second stored job targets the same file
    bool resumes;
  } cases[] = {
      {"the file it made", "own", false, true},
      {"an older record, the only job on the file", "", false, true},
      {"an older record, another job on the file as well", "", true, false},
      {"a file other than the one it made", "other", false, false},
      {"a job that has made none yet", kNoOwnFile, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EngineHarness h;
    const std::string local = h.downloads() + "/f.bin", partial = local + ".qvd";
    fs::create_directories(h.downloads());
    // Half of the file is in the partial file, as its block says.
    WriteFile(partial, content.substr(0, half) + std::string(content.size() - half, '\0'));
    const std::string job = h.AddJob(server.url("/f.bin"), 1, 8192,
                                     {{"LocalFile", local},
                                      {"Localfilename", "f.bin"},
                                      {"size", std::to_string(content.size())},
                                      {"currsize", std::to_string(half)},
                                      {"beginpos0", "0"},
                                      {"currsize0", std::to_string(half)},
                                      {"endpos0", std::to_string(content.size())}});
    // An empty noted records nothing, as an older version's record leaves it.
    const std::string noted = c.noted;
    if (noted == "own") {
      NoteOwnFile(h.store(), job, FileIdentityAt(partial));
    } else if (noted == "other") {
      WriteFile(h.downloads() + "/other", "x");
      NoteOwnFile(h.store(), job, FileIdentityAt(h.downloads() + "/other"));
    } else if (!noted.empty()) {
      NoteOwnFile(h.store(), job, noted);
    }
    if (c.twin) h.AddJob(server.url("/twin/f.bin"), 1, 8192, {{"LocalFile", local}});
    // The identity is read before the run, so after a resume the recorded kPartialFileId can be
    // checked against the very file that was there.
    const std::string identity = FileIdentityAt(partial);
    const std::string before = ReadFile(partial);
    if (c.resumes) {
      // A resuming job must end with 4, the same Phase value the completion test treats as
      // finished, and produce the original content.
      ASSERT_EQ(h.Run(job), 4);
      EXPECT_EQ(ReadFile(local), content);
      EXPECT_EQ(h.Value(job, std::string(jobkey::kPartialFileId)), identity);
    } else {
      // A refused job ends with 0 and a kFileError halt; the partial file keeps its bytes and no
      // final file appears.
      ASSERT_EQ(h.Run(job), 0);
      EXPECT_EQ(h.listener().halts.at(job).back(), HaltReason::kFileError);
      EXPECT_EQ(ReadFile(partial), before);
      EXPECT_FALSE(fs::exists(local));
      EXPECT_TRUE(h.Logged(job, "The partial file " + partial +
                                    " was not made by this job (another job or program "
                                    "downloads into it); it is left untouched"));
    }
  }
}

}  // namespace
}  // namespace halvoreen
