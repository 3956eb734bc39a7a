// A finished job's file verified again with its checksum: the result in the log and on the row,
// the job left finished, and the jobs that cannot be verified.
#include <gtest/gtest.h>

#include <filesystem>

#include "control/jobverifier.h"
#include "store/checksum.h"
#include "store/jobrecord.h"
#include "tests/support/engine_harness.h"
#include "workers/filehash.h"

namespace halvoreen {
namespace {

using namespace test;

// Fixture that pairs an engine harness with a verifier bound to its engine; file_ keeps the path
// of the last job file written.
class VerifyJobTest : public ::testing::Test {
 protected:
  // Makes a one-connection job that looks fully downloaded: the file, the size, the current size
  // and the phase all say finished, and the row is set to the finished state. Every call writes
  // the same v.bin, so a later job overwrites the file of an earlier one.
  std::string FinishedJob(const std::string& content, const std::string& checksum) {
    const std::string key = h_.AddJob("http://127.0.0.1:9/v.bin", 1);
    file_ = h_.downloads() + "/v.bin";
    WriteFile(file_, content);
    JobRecord rec(h_.store(), key);
    rec.SetText(jobkey::kLocalFile, file_);
    rec.SetSize(static_cast<int64_t>(content.size()));
    rec.SetCurrSize(static_cast<int64_t>(content.size()));
    rec.SetPhase(kStateDone);
    // An empty checksum leaves the key unset, which is how the refusal case gets a job with
    // nothing to compare.
    if (!checksum.empty()) rec.SetText(jobkey::kChecksum, checksum);
    h_.engine().rows().SetJobState(h_.store(), key, kStateDone);
    return key;
  }
  // Verifies and runs the loop until the result is logged.
  void VerifyToEnd(const std::string& key, const std::string& awaited) {
    // An empty string means the verification started; otherwise Start returns the reason it
    // refused, as the second test shows.
    ASSERT_EQ(verifier_.Start(key), "");
    EXPECT_FALSE(verifier_.CanVerify(key));  // one at a time
    // The wait matches only the start of the text, so the exact comparison after it checks the
    // whole message.
    ASSERT_TRUE(LoggedStarting(key, awaited));
    EXPECT_TRUE(h_.Logged(key, awaited));
  }

  // Waits until a log text of the job starts with prefix.
  bool LoggedStarting(const std::string& key, const std::string& prefix) {
    // 1000 rounds of a 10 ms spin give the verifier about ten seconds to log its result.
    for (int i = 0; i < 1000; ++i) {
      for (const std::string& t : h_.LogTexts(key))
        if (t.rfind(prefix, 0) == 0) return true;
      h_.Spin(10);
    }
    return false;
  }

  EngineHarness h_;
  // Members are built in declaration order, so h_ exists before the verifier takes its engine.
  JobVerifier verifier_{h_.engine()};
  std::string file_;
};

TEST_F(VerifyJobTest, AMatchAndAMismatchAreReportedAndTheJobStaysFinished) {
  // 3 << 20 is 3,145,728 bytes.
  const std::string content = RandomBytes(3 << 20, 5);
  const std::string sum = "sha-512=" + HashBytes(content, ChecksumAlgo::kSha512);
  const std::string key = FinishedJob(content, sum);
  ASSERT_TRUE(verifier_.CanVerify(key));
  VerifyToEnd(key, "Checksum verified: " + sum);
  EXPECT_TRUE(h_.engine().RowOf(key)->failure.empty());

  std::string changed = content;
  // Flipping every bit of one byte changes the hash but keeps the size, so only the checksum can
  // tell the files apart.
  changed[4000] = static_cast<char>(~changed[4000]);
  WriteFile(file_, changed);
  const std::string got = "sha-512=" + HashBytes(changed, ChecksumAlgo::kSha512);
  VerifyToEnd(key, "Checksum mismatch: expected " + sum + ", got " + got);
  const JobRow& row = *h_.engine().RowOf(key);
  EXPECT_EQ(row.failure, "Checksum mismatch: expected " + sum + ", got " + got);
  EXPECT_EQ(row.state, kStateDone);
  // A mismatch is written to the row's failure text, yet the job stays finished with no time left
  // shown.
  EXPECT_TRUE(row.texts[kColTimeLeft].empty());
  EXPECT_EQ(h_.Value(key, "Phase"), "4");
  // Verifying only reads: the changed bytes stay on disk as written.
  EXPECT_EQ(ReadFile(file_), changed);
  EXPECT_TRUE(verifier_.CanVerify(key));
}

TEST_F(VerifyJobTest, JobsWithoutAChecksumOrUnfinishedAreRefused) {
  const std::string bare = FinishedJob("abc", "");
  EXPECT_FALSE(verifier_.CanVerify(bare));
  EXPECT_EQ(verifier_.Start(bare), "The job has no checksum to compare with");
  const std::string stopped = FinishedJob("abc", "md5=900150983cd24fb0d6963f7d28e17f72");
  h_.engine().rows().SetJobState(h_.store(), stopped, kStateStop);
  EXPECT_FALSE(verifier_.CanVerify(stopped));
  EXPECT_EQ(verifier_.Start(stopped), "The job is not finished");
  // A missing file is said in the log.
  const std::string gone = FinishedJob("abc", "md5=900150983cd24fb0d6963f7d28e17f72");
  // Start still accepts the job because the file is read only later; the failure reaches the log
  // with the system's error text.
  std::filesystem::remove(file_);
  ASSERT_EQ(verifier_.Start(gone), "");
  ASSERT_TRUE(LoggedStarting(gone, "Can't read the file"));
  EXPECT_TRUE(h_.Logged(
      gone, "Can't read the file to verify its checksum " + file_ + ": No such file or directory"));
}

}  // namespace
}  // namespace halvoreen
