/*
 * Detects raw CR, LF or NUL, and their percent-encoded forms.
 */
#include "store/linebreak.h"

namespace halvoreen {

bool HoldsLineBreak(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool HoldsEncodedLineBreak(std::string_view text) {
  // The loop stops when fewer than two characters follow a "%". So "%0" at the end is no match,
  // "%0a" is a match, and "%1a" is not.
  for (size_t at = text.find('%'); at != std::string_view::npos && at + 2 < text.size();
       at = text.find('%', at + 1)) {
    if (text[at + 1] != '0') continue;
    const char low = text[at + 2];
    if (low == '0' || low == 'a' || low == 'A' || low == 'd' || low == 'D') return true;
  }
  return false;
}

}  // namespace halvoreen
