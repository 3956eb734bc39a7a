#pragma once
// Which failures may pass by themselves (a server down for a while, a network that comes back)
// and which will not, and how long a connection waits before it tries again after one that may.

#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string_view>

#include "workers/halt.h"

namespace halvoreen {

// How long a job goes on retrying failures that may heal while none of its connections receives
// a byte, by default (seconds); 0 ends every failure by the ten-failure rule.
inline constexpr int kDefaultRetryFor = 600;
// The longest pause between two attempts of a growing series, and the longest Retry-After
// honoured (seconds).
inline constexpr int kMaxRetryPause = 60;
inline constexpr int kMaxRetryAfter = 600;

// True when reason may pass with time (connection refused or cut, a time-out, a name that
// did not resolve, a busy server); false when another attempt meets the same answer.
bool MayHeal(HaltReason reason);

// The HTTP statuses of a server that cannot serve now but may later: 5xx, 429 and 408.
bool StatusMayHeal(long status);

// The pause in seconds before attempt number failures + 1 after that many failures in a row
// that may heal: the job's delay first, then doubling (from at least a second) up to
// kMaxRetryPause (or the delay itself when that is longer); a server's Retry-After is honoured
// up to kMaxRetryAfter when it asks for longer.
int RetryPauseSeconds(int delay, int failures, std::optional<int> retryAfter);

// A Retry-After value: whole seconds, or an HTTP date (seconds from now, 0 when past). nullopt
// when it is neither.
std::optional<int> ParseRetryAfter(std::string_view value, std::time_t now);

// The steady clock in milliseconds: the job slot keeps its last received byte in it.
int64_t SteadyMs();

// pause lengthened by a share of up to a tenth, so that the connections that failed together do
// not return together; never shorter. unit is a random value in [0, 1].
std::chrono::milliseconds SpreadPause(std::chrono::milliseconds pause, double unit);

}  // namespace halvoreen
