// halvoreen-get --fix-zip as a user on a server runs it: a download damaged by the server is
// repaired and resumed to the server's file, and every case that cannot be repaired ends with its
// own exit status and the job file untouched.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "app/get/exitstatus.h"
#include "store/jobstore.h"
#include "tests/support/damaged_zip_download.h"
#include "tests/support/engine_harness.h"
#include "tests/support/peers.h"
#include "tests/support/zip_fixtures.h"

namespace halvoreen {
namespace {

using namespace test;
namespace fs = std::filesystem;

const std::string kGet = std::string(HALVOREEN_BINARY_DIR) + "/halvoreen-get";

// Each test gets its own Sandbox, which serves as the data folder through HALVOREEN_HOME, so no
// job file carries over between tests.
class FixZipGetTest : public ::testing::Test {
 protected:
  // Prepends the binary to args and deletes the previous get.log first, so that out holds only
  // this run's output; a run still going after 180 seconds returns -1 through value_or.
  int Get(std::vector<std::string> args, std::string* out = nullptr) {
    args.insert(args.begin(), kGet);
    const std::string log = sandbox_.path("get.log");
    fs::remove(log);
    Process p(args, log, {{"HALVOREEN_HOME", sandbox_.dir()}});
    auto rc = p.WaitExit(std::chrono::seconds(180));
    if (out) *out = p.log();
    return rc.value_or(-1);
  }
  std::string Dir() { return sandbox_.path("dl"); }
  // Returns the job file's contents rather than its path, so that a test can compare the whole
  // file before and after a run.
  std::string JobFile() { return ReadFile(sandbox_.path("Halvoreen.job")); }
  // Changes one value of the only job in the job file.
  void SetJobValue(const std::string& key, const std::string& value) {
    // The stop flag stays false, so the load and the flush run to completion; at(0) throws when
    // the job file holds no job.
    std::atomic<bool> stop{false};
    JobStore store(stop);
    ASSERT_TRUE(store.Load(sandbox_.path("Halvoreen.job")));
    store.WriteJobValue(store.ListJobs().at(0), key, value);
    ASSERT_TRUE(store.Flush(sandbox_.path("Halvoreen.job")));
  }
  Sandbox sandbox_;
};

// The first run takes the archive while the server corrupts it, so the hash must differ; after
// StopCorrupting, the repair can fetch the server's real bytes.
TEST_F(FixZipGetTest, DamagedDownloadIsRepairedAndResumed) {
  DamagedZipDownload download;
  std::string out;
  ASSERT_EQ(Get({"-q", "-n", "4", "-d", Dir(), download.url()}, &out), kExitDone) << out;
  const std::string file = Dir() + "/big.zip";
  ASSERT_NE(Sha256OfFile(file), download.sha256());
  download.server().StopCorrupting();

  ASSERT_EQ(Get({"--fix-zip", download.url()}, &out), kExitDone) << out;
  // Every damaged entry must be reported on its own line, as its index, name, first and last byte.
  for (const FixtureEntry& e : download.damaged()) {
    const std::string line = "Damaged entry " + std::to_string(e.index) + " " + e.name + ": " +
                             std::to_string(e.first) + " " + std::to_string(e.last) + "\n";
    EXPECT_NE(out.find(line), std::string::npos) << out;
  }
  EXPECT_NE(out.find(file + "\n"), std::string::npos) << out;
  EXPECT_EQ(Sha256OfFile(file), download.sha256());
  EXPECT_FALSE(fs::exists(file + ".qvd"));
  // The repair may request only the byte ranges of the damaged entries; the check's message is
  // printed whatever its result.
  const auto fetched = OnlyDamagedRangesFetched(download.server().requests(), download.damaged());
  EXPECT_TRUE(fetched);
  std::printf("%s\n", fetched.message());

  // Named by its file this time: nothing is damaged any more.
  ASSERT_EQ(Get({"--fix-zip", file}, &out), kExitDone) << out;
  EXPECT_NE(out.find("No CRC error"), std::string::npos) << out;
}

TEST_F(FixZipGetTest, WhatCannotBeRepairedHasItsExitStatusAndChangesNothing) {
  ZipFixtures fixtures;
  const FixtureArchive& a = fixtures.archive("zip-mixed.zip");
  NginxPeer nginx({fs::path(a.path).parent_path().string()});
  std::string out;
  ASSERT_EQ(Get({"-q", "-d", Dir(), nginx.url("/zip-mixed.zip")}, &out), kExitDone) << out;
  const std::string file = Dir() + "/zip-mixed.zip";
  // Only entry 5 is damaged, so each case below starts from the same damaged copy.
  DamageEntry(file, a.entries[5]);
  const std::string damaged = ReadFile(file);
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::function<void()> make;
    int status;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"no job for it",
       {"--fix-zip", nginx.url("/other.zip")},
       [] {},
       kExitNotRepaired,
       "No job downloads"},
      {"no target", {"--fix-zip"}, [] {}, kExitUsage, "--fix-zip needs"},
      {"not finished",
       {"--fix-zip", file},
       [&] { SetJobValue("Phase", "0"); },
       kExitNotRepaired,
       "not finished"},
      {"not a zip",
       {"--fix-zip", file},
       [&] { WriteFile(file, std::string(damaged.size(), 'z')); },
       kExitZipUnreadable,
       "Not a zip archive"},
      {"file gone",
       {"--fix-zip", file},
       [&] { fs::remove(file); },
       kExitZipUnreadable,
       "No such file"},
      {"partial name taken",
       {"--fix-zip", nginx.url("/zip-mixed.zip")},
       [&] { WriteFile(file + ".qvd", "mine"); },
       kExitNotRepaired,
       "File exists"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case first restores the damaged file, removes any partial file and marks the job as
    // finished (Phase 4); only then does make apply its own change, so no case inherits another's
    // state.
    WriteFile(file, damaged);
    fs::remove(file + ".qvd");
    SetJobValue("Phase", "4");
    c.make();
    // Snapshots the job file and whether the archive exists, so that after a failed run both can
    // be checked as unchanged.
    const std::string jobFile = JobFile();
    const bool hadFile = fs::exists(file);
    EXPECT_EQ(Get(c.args, &out), c.status) << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
    EXPECT_EQ(JobFile(), jobFile);
    EXPECT_EQ(fs::exists(file), hadFile);
  }
  // The help text has to list exit statuses 10 and 11 against --fix-zip.
  ASSERT_EQ(Get({"--help"}, &out), kExitDone);
  EXPECT_NE(out.find("  10   --fix-zip"), std::string::npos);
  EXPECT_NE(out.find("  11   --fix-zip"), std::string::npos);
}

}  // namespace
}  // namespace halvoreen
