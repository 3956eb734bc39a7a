// The token bucket a job's connections share: its long-run rate, its burst, a rate changed on
// the way, and a connection drawing from two buckets at once.
#include "workers/ratelimiter.h"

#include <gtest/gtest.h>

namespace halvoreen {
namespace {

using namespace std::chrono;

struct FakeClock {
  steady_clock::time_point now{};
  RateLimiter::Clock clock() {
    return [this] { return now; };
  }
};

// Draws pieces from the bucket as a connection would, advancing the clock by each wait; the
// bytes drawn in the given time.
int64_t BytesIn(RateLimiter& bucket, FakeClock& clock, nanoseconds span, int64_t piece) {
  const auto end = clock.now + span;
  int64_t bytes = 0;
  while (clock.now < end) {
    bytes += piece;
    clock.now += bucket.Draw(piece) + microseconds(1);
  }
  return bytes;
}

TEST(RateLimiterTest, HoldsItsRateAfterTheFirstBurst) {
  for (const int64_t rate : {int64_t{1000}, int64_t{256 * 1024}, int64_t{50} << 20}) {
    SCOPED_TRACE(rate);
    FakeClock clock;
    RateLimiter bucket(rate, clock.clock());
    const int64_t burst = bucket.burst();
    // A full bucket lets its burst through at once, then the rate holds.
    EXPECT_EQ(bucket.Draw(burst), nanoseconds(0));
    const int64_t bytes = BytesIn(bucket, clock, seconds(10), 8192);
    EXPECT_NEAR(static_cast<double>(bytes), 10.0 * static_cast<double>(rate),
                0.01 * 10.0 * static_cast<double>(rate) + 8192);
    // An idle bucket refills to its burst, never beyond.
    clock.now += seconds(100);
    EXPECT_EQ(bucket.Draw(burst), nanoseconds(0));
    EXPECT_GT(bucket.Draw(1), nanoseconds(0));
  }
}

TEST(RateLimiterTest, ANewRateAppliesFromNowAndZeroIsNoLimit) {
  FakeClock clock;
  RateLimiter bucket(100 * 1024, clock.clock());
  bucket.Draw(bucket.burst());
  bucket.SetRate(400 * 1024);
  EXPECT_NEAR(static_cast<double>(BytesIn(bucket, clock, seconds(5), 4096)), 5.0 * 400 * 1024,
              0.02 * 5 * 400 * 1024);
  bucket.SetRate(0);
  EXPECT_EQ(bucket.Draw(int64_t{1} << 40), nanoseconds(0));
}

TEST(RateLimiterTest, AConnectionWaitsForTheSlowestOfItsBuckets) {
  RateLimiter job(1 << 30), program(64 * 1024);
  program.Draw(program.burst());
  const auto start = steady_clock::now();
  EXPECT_TRUE(WaitForTokens({&job, nullptr, &program}, 6 * 1024, {}));
  EXPECT_GE(steady_clock::now() - start, milliseconds(90));
  // A stop ends the wait early.
  program.Draw(64 * 1024 * 100);
  EXPECT_FALSE(WaitForTokens({&program}, 1, [] { return true; }));
}

}  // namespace
}  // namespace halvoreen
