// The partial file on disk: what may be opened as one, allocation that stops at the first
// error, and the free space it is checked against.
#include "workers/partialfile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "tests/support/require_root.h"
#include "tests/support/sandbox.h"
#include "tests/support/tmpfs.h"

namespace halvoreen {
namespace {

using test::ReadFile;
using test::WriteFile;

TEST(PartialFileTest, OnlyAPlainFileOfThisUserIsOpenedAndOnlyANewOneIsCreated) {
  test::Sandbox box;
  const std::string outside = box.path("outside.txt");
  WriteFile(outside, "someone else's data");
  const struct Case {
    const char* what;
    std::function<void(const std::string& path)> plant;
    bool opens;       // on resume; creating opens only where nothing is
    const char* why;  // part of the reason on resume
  } cases[] = {
      {"nothing there", [](const std::string&) {}, false, "No such file"},
      {"a plain file of this user", [](const std::string& p) { WriteFile(p, "partial"); }, true,
       ""},
      {"a link to a file outside",
       [&](const std::string& p) { std::filesystem::create_symlink(outside, p); }, false,
       "symbolic link"},
      {"a dangling link",
       [&](const std::string& p) { std::filesystem::create_symlink(box.path("nowhere"), p); },
       false, "symbolic link"},
      {"a folder", [](const std::string& p) { std::filesystem::create_directory(p); }, false,
       "directory"},
      {"a FIFO without a reader", [](const std::string& p) { mkfifo(p.c_str(), 0644); }, false, ""},
      {"a second name of a file outside",
       [&](const std::string& p) { std::filesystem::create_hard_link(outside, p); }, false,
       "hard links"},
      {"a file of another user",
       [](const std::string& p) {
         WriteFile(p, "x");
         ASSERT_EQ(chown(p.c_str(), 65534, 65534), 0);
       },
       false, "another user"},
  };
  int n = 0;
  for (const Case& c : cases) {
    for (const bool create : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (create ? ", created" : ", resumed"));
      const std::string path = box.path("f" + std::to_string(++n) + ".bin.qvd");
      c.plant(path);
      const bool planted = std::filesystem::exists(std::filesystem::symlink_status(path));
      const std::string before =
          planted && std::filesystem::is_regular_file(path) ? ReadFile(path) : "";
      std::string why;
      errno = 0;
      const int fd = OpenPartialFile(path, create, why);
      const int error = errno;
      const bool opens = create ? !planted : c.opens;
      EXPECT_EQ(fd >= 0, opens) << why;
      if (fd >= 0) close(fd);
      if (!opens && create) {
        EXPECT_EQ(error, EEXIST) << why;
        if (!before.empty()) {
          EXPECT_EQ(ReadFile(path), before);
        }
      } else if (!opens) {
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
      }
    }
  }
  EXPECT_EQ(ReadFile(outside), "someone else's data");
  EXPECT_FALSE(std::filesystem::exists(box.path("nowhere")));
}

TEST(PartialFileTest, ANewPartialFileIsKnownBeforeItHasItsName) {
  test::Sandbox box;
  const std::string path = box.path("n.bin.qvd");
  std::string why, seen;
  bool namedEarly = true;
  const int fd = MakePartialFile(
      path,
      [&](int file) {
        seen = FileIdentity(file);
        namedEarly = std::filesystem::exists(path);
      },
      why);
  ASSERT_GE(fd, 0) << why;
  // The descriptor is the file's under its name, as the system shows it to other programs.
  EXPECT_EQ(std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd)), path);
  close(fd);
  // A crash while the caller records the file leaves nothing at the name.
  EXPECT_FALSE(namedEarly);
  EXPECT_TRUE(SameFileIdentity(FileIdentityAt(path), seen));
  // Something that takes the name meanwhile keeps it.
  const std::string taken = box.path("t.bin.qvd");
  errno = 0;
  EXPECT_EQ(MakePartialFile(
                taken, [&](int) { WriteFile(taken, "another's"); }, why),
            -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(ReadFile(taken), "another's");
  WriteFile(box.path("x.bin.qvd"), "x");
  EXPECT_EQ(MakePartialFile(
                box.path("x.bin.qvd"), [](int) {}, why),
            -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(MakePartialFile(
                box.path("none/y.bin.qvd"), [](int) {}, why),
            -1);
  EXPECT_NE(why.find("No such file"), std::string::npos) << why;
}

TEST(PartialFileTest, AnIdentityFollowsTheFileNotItsName) {
  test::Sandbox box;
  const std::string a = box.path("a"), b = box.path("b"), c = box.path("c");
  WriteFile(a, "data");
  const std::string identity = FileIdentityAt(a);
  ASSERT_FALSE(identity.empty());
  const int fd = open(a.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(FileIdentity(fd), identity);
  close(fd);
  std::filesystem::rename(a, b);
  EXPECT_TRUE(SameFileIdentity(FileIdentityAt(b), identity));
  EXPECT_TRUE(FileIdentityAt(a).empty());
  std::filesystem::copy_file(b, c);
  EXPECT_FALSE(SameFileIdentity(FileIdentityAt(c), identity));
  // A new file of the same name is another file, also when it gets the same inode number.
  std::filesystem::remove(b);
  WriteFile(b, "data");
  EXPECT_FALSE(SameFileIdentity(FileIdentityAt(b), identity));
  EXPECT_FALSE(SameFileIdentity("", ""));
  EXPECT_TRUE(SameFileIdentity("12", "12:5.1"));  // a file system without birth times
  EXPECT_FALSE(SameFileIdentity("12:5.1", "12:5.2"));
  EXPECT_FALSE(SameFileIdentity("12", "123"));
  EXPECT_FALSE(SameFileIdentity("none", "12"));
}

TEST(PartialFileTest, AllocationReachesTheFullLength) {
  test::Sandbox box;
  std::string why;
  const int fd = OpenPartialFile(box.path("a.qvd"), true, why);
  ASSERT_GE(fd, 0) << why;
  int64_t told = -1;
  EXPECT_EQ(AllocateRange(fd, 0, 3 << 20, nullptr, [&](int64_t done) { told = done; }),
            AllocateOutcome::kDone);
  EXPECT_EQ(told, 3 << 20);
  EXPECT_EQ(std::filesystem::file_size(box.path("a.qvd")), 3u << 20);
  EXPECT_EQ(AllocateRange(fd, 3 << 20, 3 << 20, nullptr, nullptr), AllocateOutcome::kDone);
  close(fd);
}

TEST(PartialFileTest, AFullDiskStopsTheAllocationAtOnceWithoutZeroWrites) {
  REQUIRE_ROOT("mount a tmpfs");
  test::TmpfsMount disk(4 << 20);
  ASSERT_TRUE(disk.mounted());
  const auto free = FreeSpaceIn(disk.path());
  ASSERT_TRUE(free.has_value());
  EXPECT_GT(*free, 3 << 20);
  EXPECT_LE(*free, 4 << 20);
  std::string why;
  const int fd = OpenPartialFile(disk.file("big.qvd"), true, why);
  ASSERT_GE(fd, 0) << why;
  errno = 0;
  EXPECT_EQ(AllocateRange(fd, 0, int64_t{1} << 40, nullptr, nullptr), AllocateOutcome::kFailed);
  EXPECT_TRUE(errno == ENOSPC || errno == EFBIG) << errno;
  errno = 0;
  EXPECT_EQ(AllocateRange(fd, 0, 8 << 20, nullptr, nullptr), AllocateOutcome::kFailed);
  EXPECT_EQ(errno, ENOSPC);
  close(fd);
  // Nothing was written in the attempt: the disk is as empty as before.
  EXPECT_LT(disk.UsedBytes(), 64 << 10);
  EXPECT_FALSE(FreeSpaceIn("/proc").has_value());
}

TEST(PartialFileTest, AFileTooBigStopsTheAllocationAtOnce) {
  test::Sandbox box;
  const std::string path = box.path("limit.qvd");
  // A child with a file-size limit (SIGXFSZ ignored), as a file system with a size limit.
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit rl {
      1 << 20, 1 << 20
    };
    if (setrlimit(RLIMIT_FSIZE, &rl) != 0) _exit(9);
    std::string why;
    const int fd = OpenPartialFile(path, true, why);
    if (fd < 0) _exit(8);
    errno = 0;
    const AllocateOutcome outcome = AllocateRange(fd, 0, 4 << 20, nullptr, nullptr);
    _exit(outcome == AllocateOutcome::kFailed && errno == EFBIG ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
  EXPECT_EQ(st.st_blocks, 0);
}

}  // namespace
}  // namespace halvoreen
