/*
 * These tests check how SavePacer counts received bytes. Received adds each write to a save
 * counter and a speed accumulator, and returns true when a write triggers a flush; the save
 * counter then goes back to 0. Tick turns the speed accumulator into a bar height and a status
 * text and then resets it, so the next Tick has nothing to report.
 */
#include "views/savepacer.h"

#include <gtest/gtest.h>

namespace halvoreen {
namespace {

// 65 writes of 8192 make 532,480 and return false. The 66th returns true and leaves the counter at
// 0. The speed accumulator keeps counting every write across both rounds.
TEST(SavePacer, FlushesWithTheFirstWriteBeyondTheVolume) {
  SavePacer pacer;
  for (int round = 0; round < 2; ++round) {
    for (int i = 1; i <= 65; ++i) EXPECT_FALSE(pacer.Received(8192, 512)) << round << ":" << i;
    EXPECT_EQ(pacer.saveCounter(), 532480);
    EXPECT_TRUE(pacer.Received(8192, 512));  // the 66th, not counted
    EXPECT_EQ(pacer.saveCounter(), 0);
  }
  EXPECT_EQ(pacer.speedAccumulator(), 2 * 66 * 8192);  // the speed counts every write
}

// Traced for 262,144 bytes over 5: 52,428 bytes per second, about 51.2 KB per second. That is
// 51.2/50 of a 24-pixel bar, 24.58, clamped to 24. With 320 bytes and a height of 8, 0.3125 of the
// bar is 2.5, which becomes 2, while 3.5 becomes 4.
TEST(SavePacer, TickGivesBarAndStatusThenStartsAgain) {
  struct Case {
    int64_t bytes;
    int sampling, bandwidth, height;
    std::optional<int> bar;
    const char* status;
  };
  for (const Case& c : std::initializer_list<Case>{
           {262144, 5, 50, 24, 24, "52,428Bps"},  // 24.58 clamped to the height
           {2, 5, 50, 24, 0, "Bps"},              // a bar of 0, an empty average
           {0, 5, 50, 24, std::nullopt, "Bps"},
           {320, 1, 1, 8, 2, "320Bps"},  // 2.5 goes to 2
           {448, 1, 1, 8, 4, "448Bps"},  // 3.5 goes to 4
           {51200 * 5, 5, 50, 24, 24, "51,200Bps"},
           {25600 * 5, 5, 50, 24, 12, "25,600Bps"}}) {
    SavePacer pacer;
    if (c.bytes) pacer.Received(c.bytes, 512);
    SavePacer::TickResult r = pacer.Tick(c.sampling, c.bandwidth, c.height);
    EXPECT_EQ(r.barHeight, c.bar) << c.bytes;
    EXPECT_EQ(r.statusText, c.status) << c.bytes;
    EXPECT_EQ(pacer.speedAccumulator(), 0);
    EXPECT_EQ(pacer.Tick(c.sampling, c.bandwidth, c.height).barHeight, std::nullopt);
  }
}

// With a sampling of 0, the 1,000 bytes are reported as 1,000Bps, and a bandwidth of 0 gives the
// full height of 24.
TEST(SavePacer, UnusableSettingsDoNotDivideByZero) {
  SavePacer pacer;
  pacer.Received(1000, 512);
  SavePacer::TickResult r = pacer.Tick(0, 0);
  EXPECT_EQ(r.barHeight, 24);
  EXPECT_EQ(r.statusText, "1,000Bps");
  EXPECT_EQ(pacer.lastBarHeight(), 24);
}

}  // namespace
}  // namespace halvoreen
