// The name of a new job's file: server names made plain and short enough, numbered names as
// browsers make them, and what makes a name taken.
#include "workers/targetname.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "store/jobstore.h"
#include "tests/support/sandbox.h"
#include "workers/blocks.h"

namespace halvoreen {
namespace {

using test::WriteFile;

// Number 0 gives the name itself, and a higher number inserts " (n)" before the extension. The
// extension is the part after the last dot, but not a leading or trailing dot or an overlong tail.
// A compression suffix after .tar stays with it.
TEST(TargetNameTest, ATakenNameIsNumberedBeforeItsExtension) {
  // With " (3)" the name would grow from 251 to 255 bytes. The expected result stays at 251: the
  // stem loses four of its 'a's.
  const std::string longName = std::string(247, 'a') + ".zip";                  // 251 bytes
  // That is 242 + 4 + 4 = 250 bytes. Adding " (1)" costs 4 bytes, which the stem pays by dropping
  // both two-byte characters whole.
  const std::string longUtf8 = std::string(242, 'b') + "\xc3\xa9\xc3\xa9.iso";  // 250 bytes
  const struct {
    const char* what;
    std::string name;
    int n;
    std::string expected;
  } cases[] = {
      {"the name itself first", "setup.exe", 0, "setup.exe"},
      {"an extension", "setup.exe", 1, "setup (1).exe"},
      {"later numbers", "setup.exe", 12, "setup (12).exe"},
      {"no extension", "README", 1, "README (1)"},
      {"a leading dot is no extension", ".profile", 1, ".profile (1)"},
      {"a dot at the end is no extension", "name.", 1, "name. (1)"},
      {"only the last of several dots", "v1.2.3.bin", 1, "v1.2.3 (1).bin"},
      {"a compressed tar keeps both parts", "linux-6.1.tar.gz", 1, "linux-6.1 (1).tar.gz"},
      {"likewise in capitals", "A.TAR.XZ", 2, "A (2).TAR.XZ"},
      {"a number before the compression is part of the stem", "data-2.0.gz", 1, "data-2.0 (1).gz"},
      {"a long tail is no extension", "file.averyveryverylongtail", 1,
       "file.averyveryverylongtail (1)"},
      {"a long name is cut in its stem", longName, 3, std::string(243, 'a') + " (3).zip"},
      {"never inside a character", longUtf8, 1, std::string(242, 'b') + " (1).iso"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string got = NumberedFileName(c.name, c.n);
    EXPECT_EQ(got, c.expected);
    // Every result, cut or not, must stay within kMaxFileNameBytes.
    EXPECT_LE(got.size(), kMaxFileNameBytes);
  }
}

// TargetTaken counts an existing file, a partial file with ".qvd" appended, a listed job's
// LocalFile, a symlink and a directory. The asking job's id, "9", belongs to no job.
TEST(TargetNameTest, AFileAPartialFileOrAnotherJobsTargetTakesAName) {
  test::Sandbox box;
  const std::string folder = box.dir() + "/";
  std::atomic<bool> stop{false};
  JobStore store(stop);
  store.AddJob("1");
  store.WriteJobValue("1", "LocalFile", folder + "job.bin");
  // Job 2 is never added, so its LocalFile does not take the name.
  store.WriteJobValue("2", "LocalFile", folder + "unlisted.bin");  // not in the index: no job
  WriteFile(folder + "final.bin", "x");
  WriteFile(folder + "partial.bin.qvd", "x");
  // The symlink counts as taken even though its target does not exist.
  std::filesystem::create_symlink(folder + "nowhere", folder + "link.bin");
  std::filesystem::create_directory(folder + "dir.bin");
  for (const char* taken : {"final.bin", "partial.bin", "job.bin", "link.bin", "dir.bin"})
    EXPECT_TRUE(TargetTaken(store, folder + taken, "9")) << taken;
  // "final.bin.qvd" is free: only final.bin exists, and no "final.bin.qvd.qvd" partial file.
  for (const char* free : {"free.bin", "unlisted.bin", "final.bin.qvd"})
    EXPECT_FALSE(TargetTaken(store, folder + free, "9")) << free;
  // A job's own target does not take the name from itself.
  EXPECT_FALSE(TargetTaken(store, folder + "job.bin", "1"));

  // " (1)" is taken by a file and " (2)" by job 3's target, so FreeFileName goes on to 3.
  WriteFile(folder + "final (1).bin", "x");
  store.AddJob("3");
  store.WriteJobValue("3", "LocalFile", folder + "final (2).bin");
  EXPECT_EQ(FreeFileName(store, folder, "final.bin", "9"), "final (3).bin");
  EXPECT_EQ(FreeFileName(store, folder, "free.bin", "9"), "free.bin");
}

// Slashes and backslashes become underscores, control characters are dropped and surrounding
// spaces are trimmed. An empty name or ".." becomes "download".
TEST(SafeFileNameTest, ServerNamesBecomePlainNames) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {{"a.zip", "a.zip"},          {"../../etc/passwd", ".._.._etc_passwd"},
               {"..", "download"},          {"", "download"},
               {"a\\b\x01.txt", "a_b.txt"}, {"  spaced  ", "spaced"}};
  for (const auto& c : cases) EXPECT_EQ(SafeFileName(c.in), c.out) << c.in;
}

// The extension is kept and the stem is cut to fit max. Take "a" + e + e + ".txt" at 8 bytes: the
// stem budget is 4. One byte of the second e would split it, so the stem stops at 3 bytes.
TEST(SafeFileNameTest, ShortenedFileNameTable) {
  const std::string e = "\xC3\xA9";  // one two-byte character
  const struct {
    std::string in;
    size_t max;
    std::string out;
  } cases[] = {
      {"short.bin", 251, "short.bin"},
      {std::string(300, 'a') + ".iso", 20, std::string(16, 'a') + ".iso"},
      {std::string(300, 'a'), 20, std::string(20, 'a')},
      // An "extension" longer than 16 bytes is part of the stem.
      {"a." + std::string(40, 'x'), 10, "a." + std::string(8, 'x')},
      // Never half a character.
      {"ab" + e + e + ".txt", 8, "ab" + e + ".txt"},
      {"a" + e + e + ".txt", 8, "a" + e + ".txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(ShortenedFileName(c.in, c.max), c.out) << c.in;
}

}  // namespace
}  // namespace halvoreen
