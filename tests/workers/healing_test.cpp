// The split of failures into those that may heal and those that will not, and the pauses
// between the attempts after those that may.

#include "workers/healing.h"

#include <gtest/gtest.h>

#include <vector>

namespace halvoreen {
namespace {

// The count check holds only while the table has kChecksumMismatch's value plus one rows. A reason
// added after it fails the test until it gets a row.
TEST(Healing, EveryReasonIsOnOneSideOfTheTable) {
  struct Row {
    HaltReason reason;
    bool mayHeal;
  };
  // The same table as the manual's "When a download fails" section.
  const std::vector<Row> table = {
      {HaltReason::kCannotConnect, true},     {HaltReason::kTimeout, true},
      {HaltReason::kConnectionLost, true},    {HaltReason::kServerBusy, true},
      {HaltReason::kFileNotFound, false},     {HaltReason::kNoResume, false},
      {HaltReason::kRemoteChanged, false},    {HaltReason::kSizeUnknown, false},
      {HaltReason::kBadRedirect, false},      {HaltReason::kFileError, false},
      {HaltReason::kUserStop, false},         {HaltReason::kBadReply, false},
      {HaltReason::kEndlessRedirects, false}, {HaltReason::kCertificateRefused, false},
      {HaltReason::kLineBreak, false},        {HaltReason::kChecksumMismatch, false},
      {HaltReason::kLoginRefused, false},     {HaltReason::kNone, false},
  };
  // HaltText in the message names the failing row.
  for (const Row& row : table) EXPECT_EQ(MayHeal(row.reason), row.mayHeal) << HaltText(row.reason);
  // A reason added later must join the table (and the manual's).
  EXPECT_EQ(table.size(), static_cast<size_t>(HaltReason::kChecksumMismatch) + 1);
}

TEST(Healing, StatusesOfABusyServerMayHeal) {
  // The listed 5xx errors, 429 and 408 may heal. The listed successes, redirects and other client
  // errors do not.
  for (long status : {500L, 502L, 503L, 504L, 429L, 408L}) EXPECT_TRUE(StatusMayHeal(status));
  for (long status : {200L, 206L, 301L, 400L, 401L, 403L, 404L, 410L, 416L})
    EXPECT_FALSE(StatusMayHeal(status)) << status;
}

TEST(Healing, PausesStartAtTheDelayAndDoubleUpToTheCap) {
  struct Case {
    int delay;
    int failures;
    std::optional<int> retryAfter;
    int pause;
  };
  // Rows are delay, failures so far, Retry-After and expected pause. Delay 1 doubles for each
  // failure: 1, 2, 4, then 32 after five, and the sixth doubling, 64, is cut to 60. Delay 5 gives
  // 10 after one failure and 80 cut to 60 after four. A delay of 61, above the cap, stays 61, and
  // a negative delay gives 0. Retry-After 2 lifts a pause of 1 to 2 but loses to the 60 reached
  // after six failures; 900 is cut to 600, and 0 never lowers the delay. 1000 failures still give
  // 60.
  const std::vector<Case> cases = {
      {1, 0, {}, 1},   {1, 1, {}, 2},    {1, 2, {}, 4},   {1, 5, {}, 32},    {1, 6, {}, 60},
      {1, 40, {}, 60}, {5, 0, {}, 5},    {5, 1, {}, 10},  {5, 4, {}, 60},    {0, 0, {}, 0},
      {0, 1, {}, 2},   {61, 0, {}, 61},  {61, 3, {}, 61}, {-3, 0, {}, 0},    {1, 0, 2, 2},
      {1, 6, 2, 60},   {1, 0, 900, 600}, {1, 0, 0, 1},    {1, 1000, {}, 60},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RetryPauseSeconds(c.delay, c.failures, c.retryAfter), c.pause)
        << c.delay << " " << c.failures << " " << c.retryAfter.value_or(-1);
}

TEST(Healing, RetryAfterTakesSecondsOrADate) {
  // Sun, 06 Nov 1994 08:49:37 GMT
  const std::time_t now = 784111777;
  EXPECT_EQ(ParseRetryAfter("2", now), 2);
  EXPECT_EQ(ParseRetryAfter(" 120 ", now), 120);
  EXPECT_EQ(ParseRetryAfter("0", now), 0);
  // An oversized number is still returned, above kMaxRetryAfter; parsing does not cut it.
  EXPECT_GT(ParseRetryAfter("99999999999999", now).value_or(0), kMaxRetryAfter);
  // A date 30 seconds after now gives 30 and one in the past gives 0. A blank value, a word or a
  // negative number gives no value.
  EXPECT_EQ(ParseRetryAfter("Sun, 06 Nov 1994 08:50:07 GMT", now), 30);
  EXPECT_EQ(ParseRetryAfter("Sun, 06 Nov 1994 08:00:00 GMT", now), 0);
  EXPECT_EQ(ParseRetryAfter("", now), std::nullopt);
  EXPECT_EQ(ParseRetryAfter("soon", now), std::nullopt);
  EXPECT_EQ(ParseRetryAfter("-5", now), std::nullopt);
}

TEST(Healing, TheSpreadNeverShortensAPause) {
  const std::chrono::milliseconds pause(2000);
  // SpreadPause adds up to a tenth of the pause: the second argument scales 200 ms for a 2000 ms
  // pause, and values outside 0 to 1 act as the nearer end.
  EXPECT_EQ(SpreadPause(pause, 0.0), pause);
  EXPECT_EQ(SpreadPause(pause, 1.0), std::chrono::milliseconds(2200));
  EXPECT_EQ(SpreadPause(pause, 0.5), std::chrono::milliseconds(2100));
  EXPECT_EQ(SpreadPause(pause, -4.0), pause);
  EXPECT_EQ(SpreadPause(pause, 7.0), std::chrono::milliseconds(2200));
}

}  // namespace
}  // namespace halvoreen
