/*
 * Sorts halt reasons and HTTP statuses into failures that may heal and those that will not, and
 * works out the wait before the next attempt. That wait is a doubling pause, raised to a server's
 * Retry-After when it asks for longer, then spread by a random share.
 */
#include "workers/healing.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace halvoreen {

bool MayHeal(HaltReason reason) {
  switch (reason) {
    case HaltReason::kCannotConnect:
    case HaltReason::kTimeout:
    case HaltReason::kConnectionLost:
    case HaltReason::kServerBusy:
      return true;
    case HaltReason::kNone:
    case HaltReason::kFileNotFound:
    case HaltReason::kNoResume:
    case HaltReason::kRemoteChanged:
    case HaltReason::kSizeUnknown:
    case HaltReason::kBadRedirect:
    case HaltReason::kFileError:
    case HaltReason::kUserStop:
    case HaltReason::kBadReply:
    case HaltReason::kEndlessRedirects:
    case HaltReason::kCertificateRefused:
    case HaltReason::kLineBreak:
    case HaltReason::kLoginRefused:
    case HaltReason::kChecksumMismatch:
      return false;
  }
  return false;
}

bool StatusMayHeal(long status) { return status >= 500 || status == 429 || status == 408; }

// With delay 5 after 3 failures, 5 doubles to 10, 20 and 40, and the wait is 40. After 5 failures
// it reaches 80, the loop stops there, and the wait is capped at 60. A delay of 0 doubles from 1,
// and a Retry-After of 120 raises either wait to 120.
int RetryPauseSeconds(int delay, int failures, std::optional<int> retryAfter) {
  delay = std::max(delay, 0);
  int pause = delay;
  if (failures > 0) {
    const int cap = std::max(kMaxRetryPause, delay);
    int64_t grown = std::max(delay, 1);
    for (int i = 0; i < failures && grown < cap; ++i) grown *= 2;
    pause = static_cast<int>(std::min<int64_t>(grown, cap));
  }
  if (retryAfter) pause = std::max(pause, std::clamp(*retryAfter, 0, kMaxRetryAfter));
  return pause;
}

std::optional<int> ParseRetryAfter(std::string_view value, std::time_t now) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
    value.remove_suffix(1);
  if (value.empty()) return std::nullopt;
  if (std::all_of(value.begin(), value.end(),
                  [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; })) {
    // Longer than any honoured value: the cap applies.
    if (value.size() > 9) return kMaxRetryAfter + 1;
    // At most nine digits reach here, so stoi cannot overflow an int.
    return std::stoi(std::string(value));
  }
  // curl_getdate gives -1 for text it cannot read as a date.
  const std::time_t at = curl_getdate(std::string(value).c_str(), nullptr);
  if (at < 0) return std::nullopt;
  const std::time_t ahead = at - now;
  if (ahead <= 0) return 0;
  return static_cast<int>(std::min<std::time_t>(ahead, kMaxRetryAfter + 1));
}

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::chrono::milliseconds SpreadPause(std::chrono::milliseconds pause, double unit) {
  unit = std::clamp(unit, 0.0, 1.0);
  // A pause of 2000 ms with unit 0.5 gives 2000 + 2000 × 0.1 × 0.5 = 2100 ms.
  return pause + std::chrono::milliseconds(static_cast<int64_t>(pause.count() * 0.1 * unit));
}

}  // namespace halvoreen
