/*
 * The writer saves the JobStore to a path on a thread of its own after Request, and WaitIdle
 * blocks until it has caught up. Requests made while a write runs fold into one write of the
 * latest state, and a pending write is finished before the writer is destroyed. SetHooks installs
 * a hook that runs before each write and can abort it by returning false with errno set, and a
 * second hook that receives the outcome and errno of each write. A writer built with a gap paces
 * its writes, and Written() records a write made elsewhere so that the next paced write waits out
 * the gap.
 */
#include "control/jobfilewriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "store/jobstore.h"
#include "tests/support/sandbox.h"

namespace halvoreen {
namespace {

using namespace test;

// stop_ is declared before store_, so it is constructed first and is live when store_ takes it.
class JobFileWriterTest : public SandboxTest {
 protected:
  std::atomic<bool> stop_{false};
  JobStore store_{stop_};
};

TEST_F(JobFileWriterTest, WritesTheLatestStateOffTheCallersThread) {
  const std::string path = sandbox_.path("Halvoreen.job");
  JobFileWriter writer(store_, path);
  for (int i = 0; i < 200; ++i) {
    store_.WriteJobValue("1", "currsize", std::to_string(i));
    writer.Request();
  }
  writer.WaitIdle();
  EXPECT_GE(writer.writes(), 1);
  EXPECT_LE(writer.writes(), 200);  // requests during a write fold into one
  JobStore back(stop_);
  ASSERT_TRUE(back.Load(path));
  // "199" shows that the last write came after the last request, whatever number of requests were
  // folded together.
  EXPECT_EQ(back.ReadJobValue("1", "currsize", ""), "199");
}

TEST_F(JobFileWriterTest, APendingWriteHappensBeforeTheWriterGoes) {
  const std::string path = sandbox_.path("Halvoreen.job");
  {
    JobFileWriter writer(store_, path);
    store_.WriteJobValue("2", "URL", "http://h/x");
    writer.Request();
  }
  JobStore back(stop_);
  ASSERT_TRUE(back.Load(path));
  EXPECT_EQ(back.ReadJobValue("2", "URL", ""), "http://h/x");
}

TEST_F(JobFileWriterTest, NoRequestNoThreadNoFile) {
  { JobFileWriter writer(store_, sandbox_.path("Halvoreen.job")); }
  EXPECT_FALSE(std::filesystem::exists(sandbox_.path("Halvoreen.job")));
}

TEST_F(JobFileWriterTest, EachWriteIsReportedAndTheHookBeforeItCanStopIt) {
  const std::string path = sandbox_.path("Halvoreen.job");
  JobFileWriter writer(store_, path);
  std::mutex m;
  std::vector<std::pair<bool, int>> outcomes;
  bool syncWorks = true;
  // Both hooks run on the writer's thread, so they guard syncWorks and outcomes with m. Returning
  // false with errno = EIO makes the writer report (false, EIO) and leave the old file in place.
  writer.SetHooks(
      [&] {
        std::lock_guard lock(m);
        if (!syncWorks) errno = EIO;
        return syncWorks;
      },
      [&](bool ok, int error) {
        std::lock_guard lock(m);
        outcomes.emplace_back(ok, error);
      });
  store_.WriteJobValue("1", "currsize", "1");
  writer.Request();
  writer.WaitIdle();
  {
    std::lock_guard lock(m);
    syncWorks = false;
  }
  store_.WriteJobValue("1", "currsize", "2");
  writer.Request();
  writer.WaitIdle();
  // The job file keeps the state whose data was synced.
  JobStore back(stop_);
  ASSERT_TRUE(back.Load(path));
  // The value is "1": the aborted second write left the file from the first write.
  EXPECT_EQ(back.ReadJobValue("1", "currsize", ""), "1");
  std::filesystem::remove(path);
  std::filesystem::create_directory(path);  // a write that fails: rename onto a folder
  {
    std::lock_guard lock(m);
    syncWorks = true;
  }
  writer.Request();
  writer.WaitIdle();
  std::lock_guard lock(m);
  // One outcome per write: success, then the aborted sync, then the rename that failed with
  // EISDIR.
  EXPECT_EQ(outcomes,
            (std::vector<std::pair<bool, int>>{{true, 0}, {false, EIO}, {false, EISDIR}}));
}

TEST_F(JobFileWriterTest, AWriteMadeElsewhereStartsTheGapBeforeTheNextPacedOne) {
  const std::string path = sandbox_.path("Halvoreen.job");
  // With a 30 s gap and no earlier write, the first paced request is written at once, as writes()
  // == 1 shows.
  JobFileWriter writer(store_, path, std::chrono::seconds(30));
  // Without one, the first paced request is written at once.
  store_.WriteJobValue("1", "currsize", "1");
  writer.Request();
  writer.WaitIdle();
  EXPECT_EQ(writer.writes(), 1);

  JobFileWriter paced(store_, path, std::chrono::seconds(30));
  // Written() starts the gap now, so the following Request is held back.
  paced.Written();
  store_.WriteJobValue("1", "currsize", "2");
  paced.Request();
  // 200 ms is far shorter than the 30 s gap, so no write has happened yet.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(paced.writes(), 0);
  paced.WaitIdle(true);  // the end of a run does not wait for the gap
  EXPECT_EQ(paced.writes(), 1);
  JobStore back(stop_);
  ASSERT_TRUE(back.Load(path));
  EXPECT_EQ(back.ReadJobValue("1", "currsize", ""), "2");
}

}  // namespace
}  // namespace halvoreen
