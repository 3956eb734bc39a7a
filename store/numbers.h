#pragma once
// Lenient and strict conversions between stored text and numbers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace halvoreen {

// Decimal text with an optional sign, surrounding blanks allowed; nullopt for anything else
// (empty text, other characters, out of range).
std::optional<int64_t> ParseInteger(std::string_view text);
// Text that is not a whole number gives the fallback.
int64_t IntegerOr(std::string_view text, int64_t fallback);
inline int IntOr(std::string_view text, int fallback) {
  int64_t v = IntegerOr(text, fallback);
  return (v < INT32_MIN || v > INT32_MAX) ? fallback : static_cast<int>(v);
}

}  // namespace halvoreen
