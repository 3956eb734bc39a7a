// Starting, queueing, stopping and deleting jobs.
#include <gtest/gtest.h>

#include <filesystem>

#include "store/cipher.h"
#include "tests/support/engine_harness.h"
#include "tests/support/peers.h"

namespace halvoreen {
namespace {

using namespace test;

// The 4 MiB body is sent at 256 KiB/s, so started jobs stay loading while the test checks them.
class StartJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    content_ = RandomBytes(4 * 1024 * 1024, 31);
    server_ = std::make_unique<ScriptedHttpServer>([this](const Request& r) {
      Reply reply = Reply::File(r, content_);
      reply.rate = 256 * 1024;  // jobs stay loading while the test looks at them
      return reply;
    });
  }
  int State(const std::string& job) {
    int row = h_.engine().rows().FindRow(h_.store(), job);
    return row < 0 ? -1 : h_.engine().rows().Rows()[row].state;
  }
  // Job n fetches /jn.bin, so its download is saved as jn.bin.
  std::string Add(int n, int split = 2, const std::map<std::string, std::string>& extra = {}) {
    return h_.AddJob(server_->url("/j" + std::to_string(n) + ".bin"), split, 8192, extra);
  }
  EngineHarness h_;
  std::string content_;
  std::unique_ptr<ScriptedHttpServer> server_;
};

// With MaxJobs 2, the third job started goes to Wait.
TEST_F(StartJobTest, ConcurrencyLimitQueuesFurtherJobs) {
  h_.SetSetting("BaseOption", "MaxJobs", "2");
  std::string a = Add(1), b = Add(2), c = Add(3);
  h_.Start(a);
  h_.Start(b);
  h_.Start(c);
  EXPECT_EQ(State(a), kStateLoading);
  EXPECT_EQ(State(b), kStateLoading);
  EXPECT_EQ(State(c), kStateWait);
}

// MaxJobs is 9, yet only five jobs load and the sixth waits.
TEST_F(StartJobTest, FiveSlotsAtMostWhateverTheLimit) {
  h_.SetSetting("BaseOption", "MaxJobs", "9");
  std::vector<std::string> jobs;
  for (int i = 0; i < 6; ++i) {
    jobs.push_back(Add(i, 1));
    h_.Start(jobs.back());
  }
  for (int i = 0; i < 5; ++i) EXPECT_EQ(State(jobs[i]), kStateLoading) << i;
  EXPECT_EQ(State(jobs[5]), kStateWait);
}

TEST_F(StartJobTest, ScheduleWindowDecidesWhetherAJobMayStart) {
  // The clock reads noon (720). A start at 23:59 is still ahead, so the job waits, and a hang-up
  // at 23:59 changes nothing. Start "11:5", a time before noon, with hang-up 12:01 (721) puts noon
  // inside the window, so that job loads. Start returns true in all three cases.
  h_.engine().minuteOfDay = [] { return 12 * 60; };
  struct Case {
    std::map<std::string, std::string> keys;
    int expected;
  } cases[] = {
      {{{"ScheduleDownload", "1"}, {"ScheduleDownloadTime", "23:59"}}, kStateWait},
      {{{"ScheduleDownload", "1"},
        {"ScheduleDownloadTime", "23:59"},
        {"ScheduleHangUp", "1"},
        {"ScheduleHangUpTime", "23:59"}},
       kStateWait},
      {{{"ScheduleDownload", "1"},
        {"ScheduleDownloadTime", "11:5"},
        {"ScheduleHangUp", "1"},
        {"ScheduleHangUpTime", "12:01"}},
       kStateLoading},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string job = Add(100 + n++, 1, c.keys);
    EXPECT_TRUE(h_.Start(job));
    EXPECT_EQ(State(job), c.expected) << n;
  }
  const std::string bad =
      Add(200, 1, {{"ScheduleDownload", "1"}, {"ScheduleDownloadTime", "ab:cd"}});
  // An unreadable time makes Start return false and leaves the row at Stop.
  EXPECT_FALSE(h_.Start(bad));
  EXPECT_EQ(State(bad), kStateStop);
}

TEST_F(StartJobTest, ConnectionsFollowSplitAndLinksUseOne) {
  const std::string job = Add(1, 3);
  h_.Start(job);
  const int s = h_.engine().slots().SlotOfJob(job);
  ASSERT_GE(s, 0);
  JobSlot& slot = h_.engine().slots().job(s);
  // With split 3, connections 0 to 2 are busy and 3 to 9 are idle.
  for (int k = 0; k < 10; ++k) EXPECT_EQ(slot.conns[k].ConnIdle.load(), k >= 3) << k;

  const std::string link = "qvd://" + EncipherValue(server_->url("/link.bin"), kLinkKey);
  const std::string linked = h_.AddJob(link, 8);
  h_.Start(linked);
  const int t = h_.engine().slots().SlotOfJob(linked);
  ASSERT_GE(t, 0);
  for (int k = 0; k < 10; ++k)
    EXPECT_EQ(h_.engine().slots().job(t).conns[k].ConnIdle.load(), k >= 1) << k;
  EXPECT_EQ(h_.Value(linked, "URL1"), server_->url("/link.bin"));
  EXPECT_EQ(h_.Value(linked, "URL"), link);
}

// When both addresses have an unknown scheme, the job gets no slot and stays at Stop.
TEST_F(StartJobTest, AnAddressOfNoKnownSchemeGetsNoWorker) {
  const std::string job =
      Add(1, 2, {{"URL0", "xhttp://127.0.0.1/x"}, {"URL1", "xhttp://127.0.0.1/x"}});
  h_.Start(job);
  EXPECT_EQ(h_.engine().slots().SlotOfJob(job), -1);
  EXPECT_EQ(State(job), kStateStop);
}

TEST_F(StartJobTest, StopThenStartResumesAndAStoppingJobCannotStart) {
  const std::string job = Add(1, 2);
  h_.Start(job);
  h_.loop().RunUntil(
      [&] { return std::stoll(h_.store().ReadJobValue(job, "currsize", "0")) > 100000; },
      std::chrono::seconds(20));
  // The job is stopped once more than 100000 bytes have arrived. It shows Pause while its
  // connections end, and Start does nothing until the run has ended.
  h_.engine().StopJob(job);
  EXPECT_EQ(State(job), kStatePause);
  h_.Start(job);  // still stopping: nothing happens
  EXPECT_EQ(State(job), kStatePause);
  ASSERT_EQ(h_.RunUntilEnded(job), kStateStop);
  const int64_t kept = std::stoll(h_.Value(job, "currsize"));
  EXPECT_GT(kept, 0);
  // The rest is served at full speed. Run finishing with the whole file shows the job resumed from
  // the bytes it kept.
  server_->SetHandler(ServeFile(content_));
  EXPECT_EQ(h_.Run(job), kStateDone);
  EXPECT_EQ(ReadFile(h_.downloads() + "/j1.bin"), content_);
}

TEST_F(StartJobTest, AStoppedRowKeepsItsSpeedAndTimeLeftEmpty) {
  // The speed clock steps 700 ms at every reading, and the test moves it on as a pause would:
  // a speed period ends at the third notification of a run.
  auto now = std::make_shared<int64_t>(1);
  // Each reading of the speed clock moves it 700 ms, three readings making 2100 ms. pass adds the
  // same 2100 ms to force a speed period to end.
  h_.engine().speedTickMs = [now] { return *now += 700; };
  const auto pass = [&](int64_t ms) { *now += ms; };
  const std::string job = Add(1, 2);
  h_.Start(job);
  // p is the position of the slot's first connection: slot index times kConnsPerJob.
  const int p = h_.engine().slots().SlotOfJob(job) * kConnsPerJob;
  auto text = [&](JobColumn c) { return h_.engine().RowOf(job)->texts[c]; };
  ASSERT_TRUE(h_.loop().RunUntil([&] { return !text(kColBps).empty(); }, std::chrono::seconds(20)));
  h_.engine().StopJob(job);
  EXPECT_EQ(text(kColBps), "");
  EXPECT_EQ(text(kColTimeLeft), "");
  // Notifications that come after the stop (the last writes of ending connections, the
  // end-of-iteration "E") count their bytes but show no speed, both while the row shows "Pause"
  // and once it shows "Stop".
  const int64_t currsize = std::stoll(h_.Value(job, "currsize"));
  pass(2100);
  // A 'B' notification of 8192 bytes arrives after the stop.
  h_.engine().JobProgress('B', job, currsize, 8192, p);
  h_.Spin(200);
  EXPECT_EQ(text(kColBps), "");
  EXPECT_EQ(text(kColTimeLeft), "");
  ASSERT_TRUE(
      h_.loop().RunUntil([&] { return State(job) == kStateStop; }, std::chrono::seconds(20)));
  pass(2100);
  h_.engine().JobProgress('E', job, currsize, 4096, p);
  h_.Spin(200);
  EXPECT_EQ(text(kColBps), "");
  EXPECT_EQ(text(kColTimeLeft), "");
  // The ratio column still shows a value, so the late bytes were counted even though no speed is
  // shown.
  EXPECT_NE(text(kColRatio), "");
  // Running again, the figures come back.
  h_.Start(job);
  EXPECT_TRUE(h_.loop().RunUntil([&] { return !text(kColBps).empty(); }, std::chrono::seconds(20)));
}

TEST_F(StartJobTest, DeletingARunningJobStopsItFirstAndRemovesItsFiles) {
  const std::string job = Add(1, 2);
  h_.Start(job);
  // The test waits until the partial .qvd file exists, so there is something to remove.
  h_.loop().RunUntil([&] { return std::filesystem::exists(h_.downloads() + "/j1.bin.qvd"); },
                     std::chrono::seconds(20));
  // With true, the job's files are removed as well.
  h_.engine().DeleteJobs({job}, true);
  // The row is gone at once, while the record goes only after the run has stopped, hence the wait.
  EXPECT_EQ(h_.engine().rows().FindRow(h_.store(), job), -1);
  h_.loop().RunUntil([&] { return !h_.store().HasJob(job); }, std::chrono::seconds(20));
  h_.Spin(300);
  EXPECT_FALSE(h_.store().HasJob(job));
  // The default "gone" comes back because the record no longer exists.
  EXPECT_EQ(h_.store().ReadJobValue(job, "URL", "gone"), "gone");
  EXPECT_FALSE(std::filesystem::exists(h_.downloads() + "/j1.bin.qvd"));
  EXPECT_EQ(h_.engine().slots().SlotOfJob(job), -1);
}

TEST_F(StartJobTest, DeletingStoppedJobsCanKeepTheirPartialFiles) {
  const std::string a = Add(1, 1), b = Add(2, 1);
  WriteFile(h_.downloads() + "/x.qvd", "partial");
  // LocalFile names x, so x.qvd is a's partial file, and passing false keeps it.
  h_.store().WriteJobValue(a, "LocalFile", h_.downloads() + "/x");
  h_.engine().DeleteJobs({a, b}, false);
  EXPECT_TRUE(h_.store().ListJobs().empty());
  EXPECT_TRUE(std::filesystem::exists(h_.downloads() + "/x.qvd"));
}

}  // namespace
}  // namespace halvoreen

namespace halvoreen {
namespace {

TEST_F(StartJobTest, ASlotIsFreeOnlyOnceEveryHandlerOfItsRunHasRun) {
  const std::string small = RandomBytes(100000, 32);
  server_->SetHandler(ServeFile(small));
  const std::string first = Add(1, 1);
  ASSERT_TRUE(h_.Start(first));
  // The first job takes slot 0.
  EXPECT_EQ(h_.engine().slots().SlotOfJob(first), 0);
  // The run ends on its worker's thread while the loop is not served: its termination handler
  // waits in the queue.
  ASSERT_TRUE(WaitUntil([&] { return h_.engine().LiveWorkers() == 0; }, std::chrono::seconds(20)));
  const std::string second = Add(2, 1);
  ASSERT_TRUE(h_.Start(second));
  EXPECT_EQ(h_.engine().slots().SlotOfJob(second), 1);
  ASSERT_TRUE(h_.loop().RunUntil(
      [&] { return !h_.listener().ended[first].empty() && !h_.listener().ended[second].empty(); },
      std::chrono::seconds(20)));
  h_.Spin(100);
  // Each job ended exactly once, with Done.
  EXPECT_EQ(h_.listener().ended[first], std::vector<int>{kStateDone});
  EXPECT_EQ(h_.listener().ended[second], std::vector<int>{kStateDone});
  EXPECT_EQ(ReadFile(h_.downloads() + "/j1.bin"), small);
  EXPECT_EQ(ReadFile(h_.downloads() + "/j2.bin"), small);
  // No late write of a run lands outside its job.
  ASSERT_TRUE(h_.engine().FlushJobStore());
  const IniDocument doc = IniDocument::Parse(ReadFile(h_.sandbox().path("Halvoreen.job")));
  // No section with an empty name shows that no late write of a run was filed under an empty job
  // key.
  for (const std::string& section : doc.SectionNames()) EXPECT_FALSE(section.empty());
  // Once both runs are over, every slot is empty.
  for (int s = 0; s < kJobSlots; ++s) EXPECT_EQ(h_.engine().slots().job(s).SlotJob(), "") << s;
}

}  // namespace
}  // namespace halvoreen
