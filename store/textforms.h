#pragma once
// The program's text forms of dates, times and numbers.

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace halvoreen {

// "2004-05-06 13:07:09"; a time of exactly 00:00:00 gives the date alone.
std::string DateTimeText(const std::tm& t);
std::string DateTimeTextFromUnix(std::time_t t);  // local time
std::string NowText();
// A date-time held as days since 1899-12-30 (the fraction is the time of day), local.
std::string DateTimeTextFromDays(double days);
// "#,###": thousands separated, the empty text for 0.
std::string ThousandsText(int64_t value, std::string_view separator = ",");
// hh:nn:ss of a count of seconds, wrapping at 24 hours.
std::string HmsText(int64_t seconds);

}  // namespace halvoreen
