#include "store/atomicfile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "store/jobstore.h"
#include "store/settings.h"
#include "tests/support/sandbox.h"

namespace halvoreen {
namespace {

using test::ReadFile;

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Runs fn in a child whose file-size limit makes write() fail with EFBIG once a file grows past
// limit bytes (SIGXFSZ ignored). The limit stays in the child. Returns fn's result, or -1 when
// the child did not end normally.
int RunWithFileSizeLimit(rlim_t limit, const std::function<int()>& fn) {
  pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit rl {
      limit, limit
    };
    if (setrlimit(RLIMIT_FSIZE, &rl) != 0) _exit(99);
    _exit(fn());
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(AtomicFile, ReadWholeFileOfAMissingFileIsNothing) {
  test::Sandbox box;
  EXPECT_FALSE(ReadWholeFile(box.path("none")).has_value());
  test::WriteFile(box.path("empty"), "");
  EXPECT_EQ(ReadWholeFile(box.path("empty")), std::string());
  test::WriteFile(box.path("bin"), std::string("a\0b\r\n", 5));
  EXPECT_EQ(ReadWholeFile(box.path("bin")), std::string("a\0b\r\n", 5));
}

TEST(AtomicFile, WritesWithTheGivenMode) {
  test::Sandbox box;
  ASSERT_TRUE(WriteFileAtomically(box.path("f"), "abc", 0600));
  struct stat st {};
  ASSERT_EQ(stat(box.path("f").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(ReadFile(box.path("f")), "abc");
  EXPECT_EQ(FilesIn(box.dir()), std::vector<std::string>{"f"});
}

// Each writer replaces a file whose previous content must survive a write that fails half-way.
struct Writer {
  const char* name;
  const char* file;
  // Writes the file's first content (small) and returns it.
  std::function<std::string(const std::string& path)> first;
  // Tries to replace the file with a much larger content; true on success.
  std::function<bool(const std::string& path)> big;
};

void PrintTo(const Writer& w, std::ostream* os) { *os << w.name; }

std::atomic<bool> gNoStop{false};

const Writer kWriters[] = {
    {"JobFlush", "Halvoreen.job",
     [](const std::string& path) {
       JobStore s(gNoStop);
       s.AddJob("1");
       s.WriteJobValue("1", "URL", "http://h/first");
       EXPECT_TRUE(s.Flush(path));
       return ReadFile(path);
     },
     [](const std::string& path) {
       JobStore s(gNoStop);
       for (int j = 0; j < 100; ++j) {
         const std::string job = std::to_string(452925000000000 + j);
         s.AddJob(job);
         for (int k = 0; k < 30; ++k)
           s.WriteJobValue(job, "key" + std::to_string(k), std::string(20, 'x'));
       }
       return s.Flush(path);
     }},
    {"WriteSetting", "Halvoreen.ini",
     [](const std::string& path) {
       EXPECT_TRUE(WriteSetting(path, "BaseOption", "MaxSplit", "7"));
       return ReadFile(path);
     },
     [](const std::string& path) {
       return WriteSetting(path, "BaseOption", "note", std::string(200000, 'y'));
     }},
};

class HalfWayFailure : public ::testing::TestWithParam<Writer> {};

TEST_P(HalfWayFailure, LeavesThePreviousFileIntactAndNoTemporaryFile) {
  test::Sandbox box;
  const Writer& w = GetParam();
  const std::string path = box.path(w.file);
  const std::string before = w.first(path);
  ASSERT_FALSE(before.empty());
  const rlim_t limit = 16384;
  ASSERT_LT(before.size(), limit);

  // The child first shows that a small file can still be written under the limit, so the
  // failure below is the write running into the limit, not an earlier step.
  const int result = RunWithFileSizeLimit(limit, [&] {
    if (!WriteFileAtomically(box.path("probe"), "small", 0600)) return 1;
    return w.big(path) ? 2 : 0;
  });
  EXPECT_EQ(result, 0) << "1: small write failed, 2: big write succeeded";
  EXPECT_EQ(ReadFile(path), before);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(FilesIn(box.dir()), (std::vector<std::string>{w.file, "probe"}));

  // Without the limit the same write goes through.
  EXPECT_TRUE(w.big(path));
  EXPECT_GT(ReadFile(path).size(), limit);
}

INSTANTIATE_TEST_SUITE_P(Writers, HalfWayFailure, ::testing::ValuesIn(kWriters),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace halvoreen

namespace halvoreen {
namespace {

TEST(AtomicFile, AFileThatExistsButCannotBeReadSaysWhy) {
  test::Sandbox box;
  std::filesystem::create_directory(box.path("folder"));
  errno = 0;
  EXPECT_FALSE(ReadWholeFile(box.path("folder")).has_value());
  EXPECT_EQ(errno, EISDIR);
  EXPECT_FALSE(ReadWholeFile(box.path("absent")).has_value());
  EXPECT_EQ(errno, ENOENT);
  test::WriteFile(box.path("empty"), "");
  EXPECT_EQ(ReadWholeFile(box.path("empty")), std::optional<std::string>(""));
}

TEST(AtomicFile, StaleTemporaryFilesOfTheWriterAreRemovedAndNothingElse) {
  test::Sandbox box;
  const std::string path = box.path("Halvoreen.job");
  // A kill between mkstemp and rename leaves "<name>.tmpXXXXXX" behind.
  for (const char* name :
       {"Halvoreen.job", "Halvoreen.job.tmpAb12Cd", "Halvoreen.job.tmpZZZZZZ", "Halvoreen.job.tmp",
        "Halvoreen.job.tmpToolong1", "Halvoreen.ini.tmpAb12Cd", "other.tmpAb12Cd"})
    test::WriteFile(box.path(name), "x");
  std::filesystem::create_directory(box.path("Halvoreen.job.tmpFolder"));
  std::filesystem::create_symlink(box.path("other.tmpAb12Cd"), box.path("Halvoreen.job.tmpLinked"));
  RemoveStaleTempFiles(path);
  EXPECT_EQ(FilesIn(box.dir()), (std::vector<std::string>{
                                    "Halvoreen.ini.tmpAb12Cd", "Halvoreen.job", "Halvoreen.job.tmp",
                                    "Halvoreen.job.tmpFolder", "Halvoreen.job.tmpLinked",
                                    "Halvoreen.job.tmpToolong1", "other.tmpAb12Cd"}));
}

TEST(AtomicFile, AFailedWriteSaysWhy) {
  test::Sandbox box;
  errno = 0;
  EXPECT_FALSE(WriteFileAtomically(box.path("no/such/folder/f"), "abc"));
  EXPECT_EQ(errno, ENOENT);
  const int result = RunWithFileSizeLimit(1024, [&] {
    return !WriteFileAtomically(box.path("big"), std::string(4096, 'x')) && errno == EFBIG ? 0 : 1;
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(FilesIn(box.dir()), std::vector<std::string>{});
}

}  // namespace
}  // namespace halvoreen
