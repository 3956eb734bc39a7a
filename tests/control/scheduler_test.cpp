// The scheduler's tick with a set clock: one waiting job per tick, the daily windows, hang-up
// times, row order and unreadable times.
#include "control/scheduler.h"

#include <gtest/gtest.h>

#include "tests/support/engine_harness.h"
#include "tests/support/peers.h"

namespace halvoreen {
namespace {

using namespace test;

// The fixture serves three 400000-byte files from /limited/, so started jobs are still loading
// when the test looks at them. It also replaces the engine's clock with minute_, which starts at
// noon (720).
class SchedulerTest : public ::testing::Test {
 protected:
  SchedulerTest() : www_("halvoreen-sched"), nginx_(NginxOptions{www_.path(), 20000}) {
    WriteFile(www_.file("a.bin"), RandomBytes(400000, 1));
    WriteFile(www_.file("b.bin"), RandomBytes(400000, 2));
    WriteFile(www_.file("c.bin"), RandomBytes(400000, 3));
    h_.engine().minuteOfDay = [this] { return minute_; };
  }
  // Every job still loading is stopped, and the loop runs for up to 20 s until all connections are
  // finished, so no worker outlives the fixture.
  ~SchedulerTest() override {
    // The loop goes over a copy of the rows, so StopJob changing them cannot disturb it.
    for (const JobRow& row : std::vector<JobRow>(h_.engine().rows().Rows()))
      if (row.state == kStateLoading) h_.engine().StopJob(row.jobKey);
    h_.loop().RunUntil([&] { return h_.engine().AllConnectionsFinished(); },
                       std::chrono::seconds(20));
  }
  // A waiting job fetched slowly from /limited/, with extra record keys.
  std::string Waiting(const std::string& file,
                      const std::map<std::string, std::string>& extra = {}) {
    const std::string key = h_.AddJob(nginx_.url("/limited/" + file), 1, 8192, extra);
    h_.engine().rows().SetJobState(h_.store(), key, kStateWait);
    return key;
  }
  // Gives -1 when the key has no row.
  int State(const std::string& key) {
    const int row = h_.engine().rows().FindRow(h_.store(), key);
    return row < 0 ? -1 : h_.engine().rows().Rows()[row].state;
  }

  EngineHarness h_;
  TempDir www_;
  NginxPeer nginx_;
  int minute_ = 12 * 60;
  // scheduler_ is declared last and so built after h_, whose engine it takes.
  Scheduler scheduler_{h_.engine()};
};

TEST_F(SchedulerTest, StartsOneWaitingJobPerTickInRowOrder) {
  const std::string a = Waiting("a.bin"), b = Waiting("b.bin"), c = Waiting("c.bin");
  // A tick without error gives nullopt. Each tick starts only the first waiting row in row order.
  EXPECT_EQ(scheduler_.Tick(), std::nullopt);
  EXPECT_EQ(State(a), kStateLoading);
  EXPECT_EQ(State(b), kStateWait);
  EXPECT_EQ(State(c), kStateWait);
  scheduler_.Tick();
  EXPECT_EQ(State(b), kStateLoading);
  EXPECT_EQ(State(c), kStateWait);
  scheduler_.Tick();
  EXPECT_EQ(State(c), kStateLoading);
}

TEST_F(SchedulerTest, SortingDecidesWhichWaitingJobGoesFirst) {
  const std::string a = Waiting("a.bin"), b = Waiting("b.bin");
  // The test sorts on column 1 with plain string comparison. A first sort goes descending, so
  // b.bin comes before a.bin and is started first.
  h_.engine().rows().SortByColumn(
      1, [](const std::string& x, const std::string& y) { return x.compare(y); });
  ASSERT_EQ(h_.engine().rows().Rows()[0].jobKey,
            b);  // the first click on "Target" sorts descending
  scheduler_.Tick();
  EXPECT_EQ(State(b), kStateLoading);
  EXPECT_EQ(State(a), kStateWait);
}

TEST_F(SchedulerTest, StartTimeOpensTheWindow) {
  const std::string a =
      Waiting("a.bin", {{"ScheduleDownload", "1"}, {"ScheduleDownloadTime", "2:30"}});
  // 2:30 is minute 150: at 149 the window is still shut, and at 150 it opens.
  minute_ = 149;
  scheduler_.Tick();
  EXPECT_EQ(State(a), kStateWait);
  minute_ = 150;
  scheduler_.Tick();
  EXPECT_EQ(State(a), kStateLoading);
}

TEST_F(SchedulerTest, WindowsDoNotCrossMidnight) {
  const std::string a = Waiting("a.bin", {{"ScheduleDownload", "1"},
                                          {"ScheduleDownloadTime", "22:00"},
                                          {"ScheduleHangUp", "1"},
                                          {"ScheduleHangUpTime", "06:00"}});
  // Start 22:00 (1320) is after hang-up 06:00 (360). With no wrap at midnight no minute lies
  // inside, so the job waits at 0, 60, 359, 1320 and 1439.
  for (int m : {0, 60, 5 * 60 + 59, 22 * 60, 23 * 60 + 59}) {
    minute_ = m;
    scheduler_.Tick();
    EXPECT_EQ(State(a), kStateWait) << m;
  }
}

TEST_F(SchedulerTest, HangUpTimeStopsALoadingJobForGood) {
  const std::string a =
      Waiting("a.bin", {{"ScheduleHangUp", "1"}, {"ScheduleHangUpTime", "18:00"}});
  // 17:59 (1079) is before the hang-up, so the job starts. At 18:00 (1080) it is paused, ends as
  // Stop, and a later tick leaves it stopped.
  minute_ = 17 * 60 + 59;
  scheduler_.Tick();
  ASSERT_EQ(State(a), kStateLoading);
  scheduler_.Tick();
  EXPECT_EQ(State(a), kStateLoading);
  minute_ = 18 * 60;
  scheduler_.Tick();
  EXPECT_EQ(State(a), kStatePause);
  EXPECT_EQ(h_.RunUntilEnded(a, 20000), kStateStop);
  scheduler_.Tick();  // it is not queued again
  EXPECT_EQ(State(a), kStateStop);
}

TEST_F(SchedulerTest, AJobStillStoppingGivesWayToTheNextWaitingRow) {
  const std::string a = Waiting("a.bin"), b = Waiting("b.bin");
  scheduler_.Tick();
  ASSERT_EQ(State(a), kStateLoading);
  h_.engine().StopJob(a);  // its workers have not ended: the slot still holds it
  // Setting the row back to Wait puts it in the queue again while its old run is still ending.
  h_.engine().rows().SetJobState(h_.store(), a, kStateWait);
  scheduler_.Tick();
  // The tick passes over a, whose slot is still taken, and starts b.
  EXPECT_EQ(State(b), kStateLoading);
  EXPECT_EQ(State(a), kStateWait);
}

TEST_F(SchedulerTest, TheOnlyWaitingRowStillStoppingShowsPauseUntilItsRunEnds) {
  const std::string a = Waiting("a.bin");
  scheduler_.Tick();
  h_.engine().StopJob(a);
  h_.engine().rows().SetJobState(h_.store(), a, kStateWait);
  scheduler_.Tick();
  EXPECT_EQ(State(a), kStatePause);  // StartJob refuses a job that still runs
  EXPECT_EQ(h_.RunUntilEnded(a, 20000), kStateStop);
}

TEST_F(SchedulerTest, AnUnreadableTimeEndsTheTickAtThatJob) {
  const std::string a =
      Waiting("a.bin", {{"ScheduleDownload", "1"}, {"ScheduleDownloadTime", "ab:cd"}});
  const std::string b = Waiting("b.bin");
  const auto error = scheduler_.Tick();
  ASSERT_TRUE(error.has_value());
  // The error names the bad time. Neither a nor b, the row behind it, is started.
  EXPECT_NE(error->find("ab:cd"), std::string::npos);
  EXPECT_EQ(State(a), kStateWait);
  EXPECT_EQ(State(b), kStateWait);
  EXPECT_TRUE(scheduler_.Tick().has_value());  // and so every tick until it is corrected
  // 1:00 is minute 60, before noon, so once the time can be read the next tick starts a.
  h_.store().WriteJobValue(a, "ScheduleDownloadTime", "1:00");
  EXPECT_EQ(scheduler_.Tick(), std::nullopt);
  EXPECT_EQ(State(a), kStateLoading);
}

TEST_F(SchedulerTest, CaptionSearchWrapsAround) {
  const std::string a = Waiting("a.bin"), b = Waiting("b.bin"), c = Waiting("c.bin");
  h_.engine().rows().SetJobState(h_.store(), b, kStateStop);
  // Rows are a Wait, b Stop, c Wait. A search from row 1 skips the Stop row and finds row 2. A
  // search starting past the last row with true wraps to row 0 and also matches the lower-case
  // "wait". A caption no row shows gives -1.
  EXPECT_EQ(scheduler_.FindCaption("Wait", 1, false), 2);
  EXPECT_EQ(scheduler_.FindCaption("wait", 3, true), 0);
  EXPECT_EQ(scheduler_.FindCaption("Loading", 0, true), -1);
  (void)a, (void)c;
}

}  // namespace
}  // namespace halvoreen
