// Servers that cannot serve for a while: a busy server's Retry-After is waited for, and the row
// says when the connection tries again.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <vector>

#include "tests/support/engine_harness.h"
#include "tests/support/peers.h"
#include "views/jobrows.h"

namespace halvoreen {
namespace {

using namespace test;
using Clock = std::chrono::steady_clock;

// The server's answers in turn (the last one for every request after), with the moment each
// request arrived.
class TimedServer {
 public:
  explicit TimedServer(std::vector<Handler> steps)
      : server_([this, steps = InOrder(std::move(steps))](const Request& r) {
          {
            std::lock_guard lock(mutex_);
            times_.push_back(Clock::now());
          }
          return steps(r);
        }) {}
  std::string url(const std::string& path) const { return server_.url(path); }
  std::vector<Clock::time_point> times() const {
    std::lock_guard lock(mutex_);
    return times_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Clock::time_point> times_;
  ScriptedHttpServer server_;  // last: its threads use the members above
};

Reply Busy(const std::string& retryAfter) {
  Reply r = Reply::Status(503, "busy");
  if (!retryAfter.empty()) r.Header("Retry-After", retryAfter);
  return r;
}

TEST(Outage, RetryAfterOfABusyServerIsWaitedFor) {
  // The job's delay is 0 and the clock is the real one: only the server's two seconds part the
  // requests. The first request of the job and a later one of a block are asked again so.
  const std::string content = RandomBytes(3 * 1024 * 1024, 4);
  for (const bool blockRequest : {false, true}) {
    SCOPED_TRACE(blockRequest);
    std::vector<Handler> steps;
    if (blockRequest) steps.push_back(ServeFile(content));
    steps.push_back(Always(Busy("2")));
    steps.push_back(ServeFile(content));
    TimedServer server(steps);
    EngineHarness h;
    const std::string job =
        h.AddJob(server.url("/b.bin"), blockRequest ? 2 : 1, 8192, {{"Delay", "0"}});
    ASSERT_EQ(h.Run(job, 60000), kStateDone);
    EXPECT_TRUE(ReadFile(h.downloads() + "/b.bin") == content);
    EXPECT_TRUE(h.Logged(job, "Retrying in 2 s: The server cannot serve the file now"));
    // With one connection the next request is the one that was told to wait; with two the
    // other one may fetch the rest meanwhile, and the busy reply must only not end the job.
    if (!blockRequest) {
      const auto times = server.times();
      ASSERT_GE(times.size(), 2u);
      EXPECT_GE(times[1] - times[0], std::chrono::seconds(2));
    }
  }
}

TEST(Outage, TheRowSaysWhenTheConnectionTriesAgainAndTheJobGoesOn) {
  const std::string content = RandomBytes(200000, 5);
  TimedServer server({Always(Busy("")), Always(Busy("")), ServeFile(content)});
  EngineHarness h;
  // Delay 3 of 200 ms seconds: 600 ms, then 1200 ms.
  h.SetRetrySecond(std::chrono::milliseconds(200));
  const std::string job = h.AddJob(server.url("/r.bin"), 1, 8192, {{"Delay", "3"}});
  auto timeLeft = [&] {
    const int row = h.engine().rows().FindRow(h.store(), job);
    return row < 0 ? std::string() : h.engine().rows().Rows()[row].texts[kColTimeLeft];
  };
  std::vector<std::string> seen;
  ASSERT_TRUE(h.Start(job));
  ASSERT_TRUE(h.loop().RunUntil(
      [&] {
        const std::string t = timeLeft();
        if (!t.empty() && (seen.empty() || seen.back() != t)) seen.push_back(t);
        return !h.listener().ended[job].empty();
      },
      std::chrono::seconds(30)));
  EXPECT_EQ(h.listener().ended[job].back(), kStateDone);
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[0], "Retrying in 3 s");
  EXPECT_EQ(seen[1], "Retrying in 6 s");
  const auto warnings = h.LogTexts(job, "Warning");
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0], "Retrying in 3 s: The server cannot serve the file now");
  EXPECT_EQ(warnings[1], "Retrying in 6 s: The server cannot serve the file now");
  EXPECT_TRUE(ReadFile(h.downloads() + "/r.bin") == content);
}

TEST(Outage, FailuresThatWillNotHealEndAsBefore) {
  // A missing file ends at once, a redirect loop at the hop limit, a reply that does not fit
  // its range after ten attempts: the growing pauses and RetryFor do not apply.
  struct Case {
    int status;  // of every reply; a redirect sends /a to /b, /b to /c and /c back to /b
    HaltReason halt;
  };
  const std::vector<Case> cases = {
      {404, HaltReason::kFileNotFound},
      {410, HaltReason::kFileNotFound},
      {403, HaltReason::kFileNotFound},
      {302, HaltReason::kEndlessRedirects},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    ScriptedHttpServer server([&c](const Request& r) {
      if (c.status != 302) return Reply::Status(c.status);
      return Reply::Redirect(302, r.path() == "/b" ? "/c" : "/b");
    });
    EngineHarness h;
    const std::string job = h.AddJob(server.url("/a"), 1, 8192, {{"Delay", "1"}});
    EXPECT_EQ(h.Run(job, 30000), kStateStop);
    EXPECT_EQ(h.listener().halts[job].back(), c.halt);
    EXPECT_TRUE(h.LogTexts(job, "Warning").empty());
  }
}

}  // namespace
}  // namespace halvoreen
