/*
 * Tests the text formatting helpers against tables of inputs and expected strings: dates from a
 * std::tm, dates from a fractional count of days, integers grouped by thousands, and seconds as
 * hours, minutes and seconds.
 */
#include "store/textforms.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace halvoreen {
namespace {

// tm_year counts from 1900 and tm_mon from 0, so Tm(2024, 1, 1, ...) stores year 124 and month 0.
// The t{} start leaves every other field at zero.
std::tm Tm(int y, int mo, int d, int h, int mi, int s) {
  std::tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  return t;
}

// The time part is dropped only when hour, minute and second are all zero. One second or one
// minute past midnight keeps it.
TEST(TextForms, DateTimeTextOmitsAMidnightTime) {
  struct {
    std::tm t;
    const char* expected;
  } cases[] = {
      {Tm(2004, 5, 6, 13, 7, 9), "2004-05-06 13:07:09"},
      {Tm(2024, 12, 31, 23, 59, 59), "2024-12-31 23:59:59"},
      {Tm(2024, 1, 1, 0, 0, 0), "2024-01-01"},
      {Tm(2024, 1, 1, 0, 0, 1), "2024-01-01 00:00:01"},
      {Tm(2024, 1, 1, 0, 1, 0), "2024-01-01 00:01:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(DateTimeText(c.t), c.expected);
}

// The fraction of a day becomes the time: .5 gives 12:00:00, and .25 + 1/86400 gives 06:00:01. The
// fourth case is 452925000000000 / 1e10 = 45292.5, the same value as the first.
TEST(TextForms, DateTimeTextFromDays) {
  struct {
    double days;
    const char* expected;
  } cases[] = {
      {45292.5, "2024-01-01 12:00:00"},
      {45292.0, "2024-01-01"},
      {45292.25 + 1.0 / 86400, "2024-01-01 06:00:01"},
      {452925000000000 / 1e10, "2024-01-01 12:00:00"},  // a job key divided back
      {36526.0, "2000-01-01"},
  };
  for (const auto& c : cases) EXPECT_EQ(DateTimeTextFromDays(c.days), c.expected) << c.days;
}

// Zero gives an empty string, not "0". The sign stays outside the groups. INT64_MIN must come out
// in full, although its magnitude does not fit in int64_t.
TEST(TextForms, ThousandsText) {
  struct {
    int64_t value;
    const char* expected;
  } cases[] = {
      {0, ""},
      {7, "7"},
      {999, "999"},
      {1000, "1,000"},
      {65536, "65,536"},
      {1234567, "1,234,567"},
      {-1234, "-1,234"},
      {-999, "-999"},
      {-1000000, "-1,000,000"},
      {INT64_MAX, "9,223,372,036,854,775,807"},
      {INT64_MIN, "-9,223,372,036,854,775,808"},
  };
  for (const auto& c : cases) EXPECT_EQ(ThousandsText(c.value), c.expected) << c.value;
  EXPECT_EQ(ThousandsText(1234567, "."), "1.234.567");
  EXPECT_EQ(ThousandsText(1234567, "\u202f"),
            "1\u202f234\u202f567");  // a separator of several bytes
}

// Seconds are taken modulo one day: 86400 wraps to 00:00:00, and 90061 = 86400 + 3661 gives
// 01:01:01. Negative input gives 00:00:00.
TEST(TextForms, HmsTextWrapsAtADay) {
  struct {
    int64_t seconds;
    const char* expected;
  } cases[] = {
      {0, "00:00:00"},     {59, "00:00:59"},    {60, "00:01:00"},    {3661, "01:01:01"},
      {86399, "23:59:59"}, {86400, "00:00:00"}, {90061, "01:01:01"}, {-5, "00:00:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(HmsText(c.seconds), c.expected) << c.seconds;
}

}  // namespace
}  // namespace halvoreen
