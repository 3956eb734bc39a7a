// The CRC test on real archives made by zip and by Python's zipfile: which entries are damaged and
// the exact byte range each occupies, also with data descriptors, prefixes, gaps and Zip64.
#include "zip/ziptest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "tests/support/sandbox.h"
#include "tests/support/zip_fixtures.h"

namespace halvoreen {
namespace {

using namespace test;

// Bit 0 of the general-purpose flags marks an enciphered entry in the zip format.
bool Enciphered(const FixtureEntry& e) { return e.flags & 1; }

// The fixture's own index, name and first and last byte form the damage record the tester must
// report.
ZipDamage Expected(const FixtureEntry& e) { return {e.index, e.name, e.first, e.last}; }

// Every fixture archive must test clean. Its enciphered entries are counted as untested, and
// progress runs from 0 to 100 without going back.
TEST(ZipTest, IntactArchivesHaveNoDamagedEntry) {
  ZipFixtures fixtures;
  for (const FixtureArchive& a : fixtures.archives()) {
    SCOPED_TRACE(a.name);
    std::vector<int> progress;
    ZipTestHooks hooks;
    hooks.progress = [&](int p) { progress.push_back(p); };
    hooks.damaged = [&](const ZipDamage& d) { ADD_FAILURE() << "damaged: " << d.name; };
    const ZipTestResult r = TestZipArchive(a.path, hooks);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.entries, static_cast<int>(a.entries.size()));
    EXPECT_TRUE(r.damaged.empty());
    int enciphered = 0;
    for (const FixtureEntry& e : a.entries) enciphered += Enciphered(e);
    EXPECT_EQ(r.untested, enciphered);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), 0);
    EXPECT_EQ(progress.back(), 100);
    // is_sorted allows a value to repeat; it only rules out a step backwards.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  }
}

// Every entry of every archive, damaged in turn: the one damaged entry is found with the range
// from its local header to the byte before the next structure (gaps excluded).
TEST(ZipTest, EachDamagedEntryIsFoundWithItsRange) {
  ZipFixtures fixtures;
  Sandbox box;
  // Each entry is damaged in a fresh copy of its archive, so each run has exactly one damaged
  // entry.
  for (const FixtureArchive& a : fixtures.archives()) {
    for (const FixtureEntry& e : a.entries) {
      SCOPED_TRACE(a.name + " entry " + std::to_string(e.index) + " " + e.name);
      const std::string copy = box.path("damaged.zip");
      CopyArchive(a.path, copy);
      DamageEntry(copy, e);
      std::vector<ZipDamage> reported;
      ZipTestHooks hooks;
      hooks.damaged = [&](const ZipDamage& d) { reported.push_back(d); };
      const ZipTestResult r = TestZipArchive(copy, hooks);
      ASSERT_TRUE(r.ok()) << r.error;
      // This check comes before the size assertion, because an enciphered entry yields no damage
      // record at all.
      if (Enciphered(e)) {
        // Without the password an enciphered entry cannot be checked; it is not called damaged.
        EXPECT_TRUE(r.damaged.empty());
        continue;
      }
      ASSERT_EQ(r.damaged.size(), 1u);
      EXPECT_EQ(r.damaged[0], Expected(e));
      // The hook must report the same records, in the same order, as the returned vector.
      EXPECT_EQ(reported, r.damaged);
    }
  }
}

TEST(ZipTest, DamagedLocalHeaderCostsTheRangeUpToTheNextEntry) {
  ZipFixtures fixtures;
  Sandbox box;
  for (const char* name : {"zip-mixed.zip", "zip-stream.zip", "zip-sfx.zip", "py-stream.zip"}) {
    SCOPED_TRACE(name);
    const FixtureArchive& a = fixtures.archive(name);
    const std::string copy = box.path("header.zip");
    CopyArchive(a.path, copy);
    // The damaged byte lies at the start of the entry's range, yet the reported range matches the
    // one for damaged data.
    FlipByte(copy, a.entries[2].first);  // the local header's signature
    const ZipTestResult r = TestZipArchive(copy);
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_EQ(r.damaged.size(), 1u);
    EXPECT_EQ(r.damaged[0], Expected(a.entries[2]));
  }
}

TEST(ZipTest, DamagedEntriesComeInDirectoryOrder) {
  ZipFixtures fixtures;
  Sandbox box;
  const FixtureArchive& a = fixtures.archive("py-gap.zip");
  const std::string copy = box.path("two.zip");
  CopyArchive(a.path, copy);
  // Entries are damaged in the order 9 then 4, so the expected order 4, 9 follows the directory,
  // not the order of damage.
  DamageEntry(copy, a.entries[9]);
  DamageEntry(copy, a.entries[4]);  // the entry before the gap
  std::vector<int> found;
  ZipTestHooks hooks;
  hooks.damaged = [&](const ZipDamage& d) { found.push_back(d.entry); };
  const ZipTestResult r = TestZipArchive(copy, hooks);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(found, (std::vector<int>{4, 9}));
  ASSERT_EQ(r.damaged.size(), 2u);
  EXPECT_EQ(r.damaged[0], Expected(a.entries[4]));
  EXPECT_EQ(r.damaged[1], Expected(a.entries[9]));
}

TEST(ZipTest, ArchivesThatCannotBeTestedGiveAReason) {
  ZipFixtures fixtures;
  Sandbox box;
  const FixtureArchive& a = fixtures.archive("zip-mixed.zip");
  // The directory is taken to start at the byte after the last entry's range.
  const int64_t directory = a.entries.back().last + 1;
  const int64_t size = static_cast<int64_t>(std::filesystem::file_size(a.path));
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"missing", [](const std::string&) {}, "No such file"},
      {"empty", [](const std::string& p) { WriteFile(p, ""); }, "Not a zip archive"},
      {"text", [](const std::string& p) { WriteFile(p, "just some text\n"); }, "Not a zip archive"},
      {"cut inside the central directory",
       [&](const std::string& p) {
         CopyArchive(a.path, p);
         // The file ends 100 bytes into the directory, so everything after that point is gone.
         std::filesystem::resize_file(p, static_cast<uintmax_t>(directory + 100));
       },
       "Not a zip archive"},
      {"third central record damaged",
       [&](const std::string& p) {
         CopyArchive(a.path, p);
         const std::string bytes = ReadFile(p);
         size_t at = static_cast<size_t>(directory);
         // Each search starts one byte past the previous position. If the first record begins
         // exactly at directory, the first search skips it, and the three searches stop at the
         // record the error names as entry 3.
         for (int i = 0; i < 3; ++i) at = bytes.find("PK\x01\x02", at + 1);
         FlipByte(p, static_cast<int64_t>(at));
       },
       "damaged at entry 3"},
      {"directory offset beyond the directory",
       [&](const std::string& p) {
         CopyArchive(a.path, p);
         // 22 is the size of an end record with no comment, and its directory offset fills bytes
         // 16 to 19 of that record.
         FlipByte(p, size - 22 + 19);  // top byte of the end record's directory offset
       },
       "Not a zip archive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own file named after it; the "missing" case never creates one.
    const std::string path = box.path(std::string(c.what) + ".zip");
    c.make(path);
    bool called = false;
    ZipTestHooks hooks;
    hooks.damaged = [&](const ZipDamage&) { called = true; };
    const ZipTestResult r = TestZipArchive(path, hooks);
    EXPECT_FALSE(r.ok());
    EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
    // Besides the reason, the error must name the path of the archive.
    EXPECT_NE(r.error.find(path), std::string::npos) << r.error;
    EXPECT_TRUE(r.damaged.empty());
    EXPECT_FALSE(called);
  }
}

// Progress sets the flag at its first value above 0. Exactly two calls are expected, so nothing
// more may be reported once the flag is set.
TEST(ZipTest, CancelEndsTheTestEarly) {
  ZipFixtures fixtures;
  std::atomic<bool> cancel{false};
  int calls = 0;
  ZipTestHooks hooks;
  hooks.cancel = &cancel;
  hooks.progress = [&](int p) {
    ++calls;
    if (p > 0) cancel = true;
  };
  const ZipTestResult r = TestZipArchive(fixtures.archive("zip-mixed.zip").path, hooks);
  EXPECT_TRUE(r.cancelled);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(calls, 2);
}

// Entries beyond 4 GiB are found through the Zip64 fields of the central directory.
TEST(ZipTest, Zip64ArchiveOfMoreThanFourGiB) {
  // The zip64 fixtures are built only when asked for by name.
  ZipFixtures fixtures({"zip64"});
  const FixtureArchive& a = fixtures.archive("py-zip64.zip");
  ASSERT_EQ(a.entries.size(), 5u);
  const FixtureEntry& beyond = a.entries[3];
  ASSERT_GT(beyond.first, int64_t{4} << 30);
  Sandbox box;
  const std::string copy = box.path("zip64.zip");
  CopyArchive(a.path, copy);
  DamageEntry(copy, beyond);
  // The first entry is damaged as well, so the result must list entry 0 before the entry beyond 4
  // GiB.
  DamageEntry(copy, a.entries[0]);
  const ZipTestResult r = TestZipArchive(copy);
  // A reader without Zip64 support must refuse the archive with a reason naming Zip64. The test
  // then prints a note and ends without failing.
  if (!ZipReaderReadsZip64()) {
    // This build of the reader cannot: the archive is refused instead of seen as damaged.
    EXPECT_NE(r.error.find("Zip64"), std::string::npos) << r.error;
    EXPECT_TRUE(r.damaged.empty());
    std::printf("The linked zip reader does not read Zip64 fields; the archive was refused.\n");
    return;
  }
  ASSERT_TRUE(r.ok()) << r.error;
  ASSERT_EQ(r.damaged.size(), 2u);
  EXPECT_EQ(r.damaged[0], Expected(a.entries[0]));
  EXPECT_EQ(r.damaged[1], Expected(beyond));
}

}  // namespace
}  // namespace halvoreen
