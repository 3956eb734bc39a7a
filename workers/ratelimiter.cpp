/*
 * Keeps a token bucket of bytes that refills at rate_ per second up to burst_, lets a draw go into
 * debt, and turns that debt into a wait. WaitForTokens charges several buckets at once and sleeps
 * off the largest debt. All bucket state is read and changed under mutex_.
 */
#include "workers/ratelimiter.h"

#include <algorithm>
#include <thread>

namespace halvoreen {
namespace {

// E.g. 1,000,000 B/s gives 100,000; 0 or 100,000 B/s gives the 16,384 floor.
int64_t BurstOf(int64_t rate) { return std::max<int64_t>(rate / 10, 16 * 1024); }

}  // namespace

// burst_ is computed from the clamped rate_, which works because rate_ is declared before burst_.
RateLimiter::RateLimiter(int64_t rate, Clock clock)
    : clock_(std::move(clock)), rate_(std::max<int64_t>(rate, 0)), burst_(BurstOf(rate_)) {
  tokens_ = static_cast<double>(burst_);
  last_ = clock_();
}

void RateLimiter::SetRate(int64_t rate) {
  std::lock_guard lock(mutex_);
  // Elapsed time is credited at the old rate before the switch; a debt (negative tokens) carries
  // over.
  Refill(clock_());
  rate_ = std::max<int64_t>(rate, 0);
  burst_ = BurstOf(rate_);
  tokens_ = std::min(tokens_, static_cast<double>(burst_));
}

int64_t RateLimiter::rate() const {
  std::lock_guard lock(mutex_);
  return rate_;
}

int64_t RateLimiter::burst() const {
  std::lock_guard lock(mutex_);
  return burst_;
}

void RateLimiter::Refill(std::chrono::steady_clock::time_point now) {
  // With no limit nothing accrues, yet last_ still advances, so time spent at rate 0 is not
  // credited once a rate is set.
  if (now > last_ && rate_ > 0) {
    const double seconds = std::chrono::duration<double>(now - last_).count();
    tokens_ = std::min(tokens_ + seconds * static_cast<double>(rate_), static_cast<double>(burst_));
  }
  last_ = std::max(now, last_);
}

std::chrono::nanoseconds RateLimiter::Draw(int64_t bytes) {
  std::lock_guard lock(mutex_);
  if (rate_ <= 0) return std::chrono::nanoseconds(0);
  Refill(clock_());
  tokens_ -= static_cast<double>(bytes);
  if (tokens_ >= 0) return std::chrono::nanoseconds(0);
  // E.g. rate 100,000 and tokens at -50,000 after the draw: 50,000 * 1e9 / 100,000 = 500,000,000
  // ns.
  return std::chrono::nanoseconds(
      static_cast<int64_t>(-tokens_ * 1e9 / static_cast<double>(rate_)));
}

bool WaitForTokens(std::initializer_list<RateLimiter*> buckets, int64_t bytes,
                   const std::function<bool()>& stop) {
  std::chrono::nanoseconds wait(0);
  // Every bucket is charged before any waiting, even when stop later cuts the wait short.
  for (RateLimiter* b : buckets)
    if (b) wait = std::max(wait, b->Draw(bytes));
  // Nothing owed (no limit set, or tokens in hand): the common case on the receive path.
  if (wait.count() == 0) return true;
  const auto until = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (stop && stop()) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now >= until) return true;
    std::this_thread::sleep_for(
        std::min<std::chrono::nanoseconds>(until - now, std::chrono::milliseconds(100)));
  }
}

}  // namespace halvoreen
