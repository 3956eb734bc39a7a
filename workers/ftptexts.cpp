/*
 * Reads details out of FTP server texts. It takes a size from the parentheses on a reply's first
 * line, and the date of a listing's first entry in Unix or DOS form, formatted by DateTimeText.
 * Malformed input gives 0 or nullopt rather than an error.
 */
#include "workers/ftptexts.h"

#include <cctype>
#include <sstream>
#include <vector>

#include "store/numbers.h"
#include "store/textforms.h"

namespace halvoreen {
namespace {

// Gives the month index 0 to 11 for a three-letter English month name in any letter case, counted
// as std::tm's tm_mon counts, and -1 for any other word.
int MonthOf(const std::string& word) {
  static const char* kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                  "jul", "aug", "sep", "oct", "nov", "dec"};
  if (word.size() != 3) return -1;
  std::string w;
  for (char c : word) w += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (int m = 0; m < 12; ++m)
    if (w == kMonths[m]) return m;
  return -1;
}

// Minutes are the two characters after the colon, so "12:34:56" gives 12:34.
bool ParseClock(const std::string& text, int& hour, int& minute) {
  size_t colon = text.find(':');
  if (colon == std::string::npos) return false;
  auto h = ParseInteger(text.substr(0, colon));
  auto m = ParseInteger(text.substr(colon + 1, 2));
  if (!h || !m || *h < 0 || *h > 23 || *m < 0 || *m > 59) return false;
  hour = static_cast<int>(*h);
  minute = static_cast<int>(*m);
  return true;
}

// The search starts at the fourth word, since permissions, links and owner come first. It stops
// while day and time-or-year words still follow; a month word with an unusable day is skipped.
std::optional<std::string> UnixEntry(const std::vector<std::string>& w, std::time_t now) {
  // "perms links owner group size Mon dd hh:mm|yyyy name": find the month word from the left.
  for (size_t i = 3; i + 2 < w.size(); ++i) {
    const int month = MonthOf(w[i]);
    if (month < 0) continue;
    auto day = ParseInteger(w[i + 1]);
    if (!day || *day < 1 || *day > 31) continue;
    std::tm t{};
    t.tm_mon = month;
    t.tm_mday = static_cast<int>(*day);
    const std::string& last = w[i + 2];
    std::tm today{};
    localtime_r(&now, &today);
    if (last.find(':') != std::string::npos) {
      if (!ParseClock(last, t.tm_hour, t.tm_min)) return std::nullopt;
      // Without a year the entry is within the last year: a date after today is last year's.
      t.tm_year = today.tm_year;
      // Example: on 10 March, "Dec 5 10:00" lies after today and so belongs to last year. The + 1
      // keeps an entry dated tomorrow in the current year.
      if (month > today.tm_mon || (month == today.tm_mon && t.tm_mday > today.tm_mday + 1))
        --t.tm_year;
    } else {
      auto year = ParseInteger(last);
      if (!year || *year < 1900 || *year > 9999) return std::nullopt;
      t.tm_year = static_cast<int>(*year) - 1900;
    }
    return DateTimeText(t);
  }
  return std::nullopt;
}

std::optional<std::string> DosEntry(const std::vector<std::string>& w) {
  // "mm-dd-yy hh:mmAM size|<DIR> name"
  if (w.size() < 3) return std::nullopt;
  const std::string& d = w[0];
  if (d.size() < 8 || d[2] != '-' || d[5] != '-') return std::nullopt;
  auto mon = ParseInteger(d.substr(0, 2));
  auto day = ParseInteger(d.substr(3, 2));
  // The year is everything after the second dash: two or four digits.
  auto year = ParseInteger(d.substr(6));
  if (!mon || !day || !year || *mon < 1 || *mon > 12 || *day < 1 || *day > 31) return std::nullopt;
  std::tm t{};
  t.tm_mon = static_cast<int>(*mon) - 1;
  t.tm_mday = static_cast<int>(*day);
  int y = static_cast<int>(*year);
  // Two-digit years pivot at 70: "69" gives 2069 and "70" gives 1970.
  if (y < 100) y += y < 70 ? 2000 : 1900;
  t.tm_year = y - 1900;
  std::string clock = w[1];
  std::string suffix;
  // Trailing letters, such as "PM" in "09:30PM", move into suffix in upper case, leaving the bare
  // clock.
  while (!clock.empty() && std::isalpha(static_cast<unsigned char>(clock.back()))) {
    suffix.insert(suffix.begin(),
                  static_cast<char>(std::toupper(static_cast<unsigned char>(clock.back()))));
    clock.pop_back();
  }
  if (!ParseClock(clock, t.tm_hour, t.tm_min)) return std::nullopt;
  // Converts 12-hour time to 24-hour time: 09:30PM gives 21:30 and 12:05AM gives 00:05.
  if (suffix == "PM" && t.tm_hour < 12) t.tm_hour += 12;
  if (suffix == "AM" && t.tm_hour == 12) t.tm_hour = 0;
  return DateTimeText(t);
}

}  // namespace

// Reads the number between the first '(' and the next space on the first line. For example "150
// Opening for f (1234 bytes)" gives 1234. Without a '(' it returns 0, and otherwise IntegerOr's
// fallback of 0.
int64_t ReplySize(const std::string& reply) {
  std::string first = reply.substr(0, reply.find_first_of("\r\n"));
  size_t open = first.find('(');
  if (open == std::string::npos) return 0;
  // At most 255 characters after the '(' are looked at.
  std::string inside = first.substr(open + 1, 255);
  inside = inside.substr(0, inside.find(' '));
  return IntegerOr(inside, 0);
}

std::optional<std::string> ListingFileDate(const std::string& listing, std::time_t now) {
  std::istringstream lines(listing);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty() || w[0] == "total") continue;  // "total 123" heads a Unix listing
    if (auto date = UnixEntry(w, now)) return date;
    // Only the first entry line is examined: when it is not a Unix entry the DOS form decides, and
    // later lines are never read.
    return DosEntry(w);
  }
  return std::nullopt;
}

}  // namespace halvoreen
