#pragma once
// A token bucket of bytes per second that the connections of a job draw from together, so
// that a limit holds for the job as a whole. A connection may draw from more than one bucket
// (a job's own and a program-wide one): it waits for the slowest of them.

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>

namespace halvoreen {

class RateLimiter {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  // rate in bytes per second; 0 takes no limit. The bucket holds at most burst (by default a
  // tenth of a second's bytes, at least 16 KiB) and starts full.
  explicit RateLimiter(int64_t rate, Clock clock = std::chrono::steady_clock::now);

  // A new rate from now on; what was drawn before is not paid back.
  void SetRate(int64_t rate);
  int64_t rate() const;
  int64_t burst() const;

  // Draws bytes from the bucket, which may go below zero: the time until the bucket is no
  // longer in debt, which the caller waits before it draws again (zero when nothing is owed).
  std::chrono::nanoseconds Draw(int64_t bytes);

 private:
  void Refill(std::chrono::steady_clock::time_point now);

  Clock clock_;
  mutable std::mutex mutex_;
  int64_t rate_ = 0;
  int64_t burst_ = 0;
  double tokens_ = 0;
  std::chrono::steady_clock::time_point last_;
};

// Draws bytes from every bucket given (null ones skipped) and sleeps the longest wait in steps
// of at most 100 ms, looking at stop between them. False when stop cut the wait.
bool WaitForTokens(std::initializer_list<RateLimiter*> buckets, int64_t bytes,
                   const std::function<bool()>& stop);

}  // namespace halvoreen
