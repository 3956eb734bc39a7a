/*
 * Tests the progress arithmetic behind a job row: half-even division, the speed periods kept in
 * SpeedState, the ratio and time-left texts, and block map step names. ProgressStep is called once
 * per notification with the tick in milliseconds, the bytes just received, the file size and the
 * current size. Between calls SpeedState carries the open period's start tick and byte count, and
 * each call returns an optional speed and time left with formatted texts.
 */
#include "views/progressmath.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace halvoreen {
namespace {

// Ties go to the even quotient and negatives round symmetrically: 5/2 gives 2, 7/2 gives 4, -5/2
// gives -2; 15360/10240 is 1.5 and gives 2, while 25600/10240 is 2.5 and also gives 2.
TEST(DivRoundHalfEven, RoundsHalfwayToEven) {
  struct Case {
    int64_t n, d, want;
  };
  for (const Case& c : std::initializer_list<Case>{{5, 2, 2},
                                                   {7, 2, 4},
                                                   {6, 4, 2},
                                                   {10242, 10240, 1},
                                                   {5120, 10240, 0},
                                                   {7680, 10240, 1},
                                                   {15360, 10240, 2},
                                                   {25600, 10240, 2},
                                                   {-1, 2, 0},
                                                   {-3, 2, -2},
                                                   {-5, 2, -2},
                                                   {-7, 3, -2}}) {
    EXPECT_EQ(DivRoundHalfEven(c.n, c.d), c.want) << c.n << "/" << c.d;
  }
}

// With a fresh state the call only opens a period at tick 5000; its 1,000 bytes are not counted,
// so no speed or time left appears, yet 1,000 of 2,000 still shows as 50%.
TEST(ProgressStep, FirstNotificationStartsThePeriodWithoutSpeed) {
  SpeedState s;
  ProgressTexts p = ProgressStep(s, 5000, 1000, 2000, 1000);
  EXPECT_FALSE(p.speed);
  EXPECT_FALSE(p.timeLeftText);
  EXPECT_EQ(p.ratioText, "50%");
  EXPECT_EQ(s.SpeedTick, 5000);
  EXPECT_EQ(s.SpeedBytes, 0);  // these bytes arrived before the first period began
}

TEST(ProgressStep, SteadyRateShowsTheTrueSpeedFromTheFirstPeriod) {
  // 8,000 bytes a second in flushes of 1,600 bytes every 200 ms: every speed shown is the rate.
  SpeedState s;
  std::vector<int64_t> shown;
  for (int64_t t = 200; t <= 10000; t += 200) {
    const ProgressTexts p = ProgressStep(s, t, 1600, 1000000, 0);
    if (p.speed) shown.push_back(*p.speed);
  }
  ASSERT_GE(shown.size(), 4u);
  // Every shown speed must be within 10% of 8,000 B/s, so a first period that lost bytes or time
  // would fail here.
  for (int64_t speed : shown) EXPECT_NEAR(speed, 8000, 800);
}

TEST(ProgressStep, LumpsOfPacedConnectionsShowANearlySteadySpeed) {
  // Connections at 8,192 bytes a second each, every one sending a lump a second, as a
  // rate-limiting web server does; the lumps of a drain reach the row at one tick.
  for (const std::vector<int64_t>& phases :
       std::vector<std::vector<int64_t>>{{0}, {0, 50}, {0, 10, 20}, {0, 100, 200}, {0, 500, 990}}) {
    std::vector<int64_t> ticks;
    for (int64_t second = 0; second < 30; ++second)
      for (int64_t phase : phases) ticks.push_back(second * 1000 + phase + 50);
    SpeedState s;
    const double rate = 8192.0 * phases.size();
    std::vector<int64_t> shown;
    for (int64_t tick : ticks) {
      const ProgressTexts p = ProgressStep(s, tick, 8192, 1 << 30, 0);
      // Speeds from the first ten seconds are skipped so the periods are filled before measuring.
      if (p.speed && tick >= 10000) shown.push_back(*p.speed);
    }
    ASSERT_GE(shown.size(), 5u);
    for (int64_t speed : shown) EXPECT_NEAR(speed, rate, rate / 10) << phases.size();
  }
}

TEST(ProgressStep, SpeedOnlyAfterTwoSecondsThenRestarts) {
  // A period closes only once 2,000 ms have passed: at 1,999 ms the bytes are just added; at 2,500
  // ms 300,000 bytes give 120,000 B/s, and the next period starts one tick later with no bytes.
  SpeedState s{1000, 0};
  EXPECT_FALSE(ProgressStep(s, 2999, 100000, 1, 0).speed);  // 1,999 ms
  EXPECT_EQ(s.SpeedBytes, 100000);
  ProgressTexts p = ProgressStep(s, 3500, 200000, 1, 0);  // 300,000 bytes in 2,500 ms
  ASSERT_TRUE(p.speed);
  EXPECT_EQ(*p.speed, 120000);
  EXPECT_EQ(p.bpsText, "120,000");
  EXPECT_EQ(s.SpeedBytes, 0);
  EXPECT_EQ(s.SpeedTick, 3501);
  // Exactly 2,000 ms later; taken over both periods: 300,010 bytes in 4,500 ms.
  EXPECT_EQ(ProgressStep(s, 5501, 10, 1, 0).speed, 66669);
  // The oldest period leaves the sum once four are held: the last four hold 40,000 bytes.
  for (int64_t t = 7502; t <= 13505; t += 2001)
    EXPECT_TRUE(ProgressStep(s, t, 10000, 1, 0).speed) << t;
  EXPECT_EQ(ProgressStep(s, 15506, 10000, 1, 0).speed, 5000);  // 40,000 bytes in 8,004 ms
  // A dot as separator formats the same 120,000 B/s as 120.000.
  SpeedState german{1000, 100000};
  EXPECT_EQ(ProgressStep(german, 3500, 200000, 1, 0, ".").bpsText, "120.000");
}

TEST(ProgressStep, SpeedRoundsHalfToEven) {
  SpeedState a{1, 4};  // 5 bytes in 2 s: 2.5
  SpeedState b{1, 6};  // 7 bytes in 2 s: 3.5
  EXPECT_EQ(*ProgressStep(a, 2001, 1, 100, 0).speed, 2);
  EXPECT_EQ(*ProgressStep(b, 2001, 1, 100, 0).speed, 4);
}

TEST(ProgressStep, RatioAndTimeLeft) {
  SpeedState s{1000, 399000};
  // At 200,000 B/s the 6,000,000 remaining bytes take 30 s, and 4,000,000 of 10,000,000 is 40%.
  ProgressTexts p = ProgressStep(s, 3000, 1000, 10000000, 4000000);  // 200,000 B/s
  EXPECT_EQ(*p.speed, 200000);
  EXPECT_EQ(p.ratioText, "40%");
  EXPECT_EQ(p.timeLeftText, "00:00:30");

  struct Case {
    int64_t size, currsize;
    const char* ratio;
    const char* left;
  };
  // Each case runs at 1,000 B/s: 90,125,000 bytes take 25 h 2 min 5 s and show as 01:02:05 since
  // hours wrap at a day; 3,000,000,000 remaining bytes take 833 h 20 min, shown as 17:20:00.
  for (const Case& c :
       std::initializer_list<Case>{{90125000, 0, "0%", "01:02:05"},  // past a day: wraps
                                   {6000000000, 3000000000, "50%", "17:20:00"},  // beyond 32 bits
                                   {3725000, 0, "0%", "01:02:05"},
                                   {1000, 2500, "250%", "00:00:00"}}) {  // never negative
    SpeedState w{1, 1999};  // 2,000 bytes in 2 s: 1,000 B/s
    p = ProgressStep(w, 2001, 1, c.size, c.currsize);
    EXPECT_EQ(p.ratioText, c.ratio) << c.size;
    EXPECT_EQ(p.timeLeftText, c.left) << c.size;
  }
}

TEST(ProgressStep, ZeroSpeedLeavesTimeLeftAlone) {
  SpeedState s{1, 0};
  // A closed period with no bytes gives speed 0, an empty rate text and no time left, while the
  // ratio is still shown.
  ProgressTexts p = ProgressStep(s, 2001, 0, 100, 50);  // kind "E" with count 0
  ASSERT_TRUE(p.speed);
  EXPECT_EQ(*p.speed, 0);
  EXPECT_EQ(p.bpsText, "");
  EXPECT_FALSE(p.timeLeftText);
  EXPECT_EQ(p.ratioText, "50%");
}

// The name is the kind letter plus the offset divided down by 10,240, and the end mark is offset
// plus count over 10,240 rounded half to even: 10,242 gives 1, 5,120 is exactly half and gives 0,
// 25,600 gives 2.
TEST(BlockMapStep, NameAndEndMark) {
  struct Case {
    const char* kind;
    int64_t offset, count;
    const char* name;
    int64_t end;
  };
  for (const Case& c : std::initializer_list<Case>{{"B", 10239, 3, "B0", 1},
                                                   {"B", 0, 5120, "B0", 0},
                                                   {"B", 0, 7680, "B0", 1},
                                                   {"B", 0, 10240, "B0", 1},
                                                   {"E", 0, 0, "E0", 0},
                                                   {"F", 20480, 5120, "F2", 2},
                                                   {"B", 5000000000, 0, "B488281", 488281}}) {
    BlockMapStep s = MakeBlockMapStep(c.kind, c.offset, c.count);
    EXPECT_EQ(s.name, c.name) << c.offset << "+" << c.count;
    EXPECT_EQ(s.endMark, c.end) << c.offset << "+" << c.count;
  }
}

// Multiplying by 100 must not overflow: kMax/2 of kMax is just under half and truncates to 49%,
// kMax-1 gives 99%, and a negative current size or a zero file size shows 0%.
TEST(RatioText, ExtremeSizesDoNotOverflow) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  const struct {
    int64_t currsize, size;
    const char* text;
  } cases[] = {
      {50, 100, "50%"},
      {kMax / 2, kMax, "49%"},
      {kMax, kMax, "100%"},
      {kMax - 1, kMax, "99%"},
      {int64_t{1} << 62, int64_t{1} << 62, "100%"},
      {-5, 100, "0%"},
      {1, 0, "0%"},
  };
  for (const auto& c : cases) EXPECT_EQ(RatioText(c.currsize, c.size), c.text) << c.currsize;
}

}  // namespace
}  // namespace halvoreen
