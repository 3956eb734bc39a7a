/*
 * Converts stored text to a 64-bit integer with std::from_chars after trimming blanks and taking
 * off one plus sign, which from_chars does not accept; IntegerOr turns any failure into its
 * fallback.
 */
#include "store/numbers.h"

#include <charconv>

#include "store/inidocument.h"

namespace halvoreen {

std::optional<int64_t> ParseInteger(std::string_view text) {
  std::string_view t = TrimBlanks(text);
  const bool plus = !t.empty() && t.front() == '+';
  if (plus) t.remove_prefix(1);
  // One sign only: from_chars would take the '-' of "+-5".
  if (t.empty() || (plus && t.front() == '-')) return std::nullopt;
  int64_t v = 0;
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc{} || ptr != t.data() + t.size()) return std::nullopt;
  return v;
}

int64_t IntegerOr(std::string_view text, int64_t fallback) {
  return ParseInteger(text).value_or(fallback);
}

}  // namespace halvoreen
