/*
 * Turns dates, times and counts into the program's display texts. The Unix, current-time and
 * day-count forms each fill a std::tm and hand it to DateTimeText, while ThousandsText and HmsText
 * format their counts on their own.
 */
#include "store/textforms.h"

#include <cmath>
#include <cstdio>

namespace halvoreen {

std::string DateTimeText(const std::tm& t) {
  char buf[40];
  // Exactly midnight prints the date alone, so a day count with no fraction shows as a plain date.
  if (t.tm_hour == 0 && t.tm_min == 0 && t.tm_sec == 0) {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  } else {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  }
  return buf;
}

std::string DateTimeTextFromUnix(std::time_t t) {
  std::tm local{};
  localtime_r(&t, &local);
  return DateTimeText(local);
}

std::string NowText() { return DateTimeTextFromUnix(std::time(nullptr)); }

std::string DateTimeTextFromDays(double days) {
  // Whole seconds of the day, counted in UTC so that no time-zone shift applies.
  const int64_t totalSecs =
      static_cast<int64_t>(std::floor(days * 86400.0 + 0.5)) - 25569LL * 86400;
  std::time_t t = static_cast<std::time_t>(totalSecs);
  std::tm tm{};
  gmtime_r(&t, &tm);
  return DateTimeText(tm);
}

std::string ThousandsText(int64_t value, std::string_view separator) {
  if (value == 0) return {};
  const bool negative = value < 0;
  // Negating in unsigned arithmetic keeps INT64_MIN representable.
  uint64_t v = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  std::string digits = std::to_string(v);
  std::string out;
  const size_t n = digits.size();
  for (size_t i = 0; i < n; ++i) {
    // A separator goes before each digit that has a multiple of three digits after it: 1234567 (n
    // = 7) gets one before index 1 and one before index 4, giving 1,234,567.
    if (i > 0 && (n - i) % 3 == 0) out += separator;
    out += digits[i];
  }
  return negative ? "-" + out : out;
}

std::string HmsText(int64_t seconds) {
  // Negative counts show as 00:00:00, and 90061 s wraps to 3661 s, which prints as 01:01:01.
  if (seconds < 0) seconds = 0;
  seconds %= 86400;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", static_cast<int>(seconds / 3600),
                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  return buf;
}

}  // namespace halvoreen
