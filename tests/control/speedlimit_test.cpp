/*
 * ProgramRate chooses between MaxSpeed and the window speed by the minute of the day. Two engine
 * runs against a local server then check that transfers take at least the time the program's limit
 * or one job's limit allows.
 */
#include "control/speedlimit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "control/engine.h"
#include "tests/support/engine_harness.h"
#include "tests/support/peers.h"

namespace halvoreen {
namespace {

using namespace test;
using Clock = std::chrono::steady_clock;

// The window includes its first minute and excludes its last, and it may wrap past midnight. Rates
// are set in KiB/s and come back in bytes per second. For 8:00 to 18:00, minute 480 is inside and
// 1080 is outside. For 23:00 to 6:30, minutes 1400 and 100 are inside and 720 is outside. An
// unreadable or empty window falls back to MaxSpeed.
TEST(SpeedLimitTest, TheWindowsLimitHoldsInsideItsWindowOnly) {
  struct Case {
    const char* what;
    bool window;
    const char* from;
    const char* to;
    int minute;
    int64_t rate;
  } cases[] = {
      {"no window: MaxSpeed", false, "8:00", "18:00", 600, 100 * 1024},
      {"inside the day's window", true, "8:00", "18:00", 600, 20 * 1024},
      {"its first minute is inside", true, "8:00", "18:00", 480, 20 * 1024},
      {"its last minute is outside", true, "8:00", "18:00", 1080, 100 * 1024},
      {"a window past midnight, late", true, "23:00", "6:30", 1400, 20 * 1024},
      {"a window past midnight, early", true, "23:00", "6:30", 100, 20 * 1024},
      {"a window past midnight, by day", true, "23:00", "6:30", 720, 100 * 1024},
      {"an unreadable time: MaxSpeed", true, "eight", "18:00", 600, 100 * 1024},
      {"an empty window: MaxSpeed", true, "8:00", "8:00", 480, 100 * 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Settings s;
    s.MaxSpeed = 100;
    s.LimitWindow = c.window;
    s.LimitWindowSpeed = 20;
    s.LimitWindowFrom = c.from;
    s.LimitWindowTo = c.to;
    EXPECT_EQ(ProgramRate(s, c.minute), c.rate);
  }
  Settings none;
  // A default Settings gives rate 0.
  EXPECT_EQ(ProgramRate(none, 600), 0);
}

// The least time that bytes take at rate, less a burst of every limiter they pass.
double LeastSeconds(int64_t bytes, int64_t kibPerSecond) {
  // Each of two limiters allows a 16 KiB burst. For 320 KiB at 128 KiB/s: (327680 - 32768) /
  // 131072 = 2.25 s.
  return static_cast<double>(bytes - 2 * 16 * 1024) / static_cast<double>(kibPerSecond * 1024);
}

TEST(SpeedLimitTest, TheProgramsLimitHoldsForAllJobsTogether) {
  EngineHarness h;
  const std::string a = RandomBytes(160 * 1024, 1), b = RandomBytes(160 * 1024, 2);
  ScriptedHttpServer server(
      [&](const Request& r) { return Reply::File(r, r.path() == "/a.bin" ? a : b); });
  // MaxSpeed 128 in BaseOption becomes 131072 bytes per second once the settings are reloaded.
  h.SetSetting("BaseOption", "MaxSpeed", "128");
  h.engine().ReloadSettings();
  EXPECT_EQ(h.engine().programRate(), 128 * 1024);
  const std::string one = h.AddJob(server.url("/a.bin"), 3);
  const std::string two = h.AddJob(server.url("/b.bin"), 2);
  const auto start = Clock::now();
  ASSERT_TRUE(h.Start(one));
  ASSERT_TRUE(h.Start(two));
  // Either may end first.
  auto& ended = h.listener().ended;
  ASSERT_TRUE(h.loop().RunUntil([&] { return !ended[one].empty() && !ended[two].empty(); },
                                std::chrono::seconds(60)));
  EXPECT_EQ(ended[one].back(), kStateDone);
  EXPECT_EQ(ended[two].back(), kStateDone);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_GE(seconds, LeastSeconds(320 * 1024, 128));
  EXPECT_EQ(ReadFile(h.downloads() + "/a.bin"), a);
  EXPECT_EQ(ReadFile(h.downloads() + "/b.bin"), b);
}

TEST(SpeedLimitTest, AJobsOwnLimitHoldsForItsConnectionsTogether) {
  EngineHarness h;
  const std::string content = RandomBytes(128 * 1024, 3);
  ScriptedHttpServer server([&](const Request& r) { return Reply::File(r, content); });
  // The job's own limit is 48 KiB/s over 4 connections. For 128 KiB the bound is (131072 - 32768)
  // / 49152 = 2 s.
  const std::string job = h.AddJob(server.url("/c.bin"), 4, 8192, {{"MaxSpeed", "48"}});
  const auto start = Clock::now();
  EXPECT_EQ(h.Run(job), kStateDone);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_GE(seconds, LeastSeconds(128 * 1024, 48));
  EXPECT_EQ(ReadFile(h.downloads() + "/c.bin"), content);
}

}  // namespace
}  // namespace halvoreen
