#pragma once
// The batch dialog's sequence generator: the running values of digit mode (padded with leading
// zeros, never cut) and letter mode (every character between two, by code), and the addresses
// they make between a begin part and an end part.

#include <string>
#include <string_view>
#include <vector>

namespace halvoreen {

// The decimal texts of from..to ascending; a text shorter than digits gets leading zeros up to
// that width. Empty when to is below from.
std::vector<std::string> DigitSequence(int from, int to, int digits);

// The characters whose codes run from first to last ascending, each as UTF-8 (codes 0 to 255
// are the Latin-1 characters; surrogate codes are passed over). Empty when last is below first.
std::vector<std::string> LetterSequence(char32_t first, char32_t last);

// begin + value + end for each value; begin and end as typed, blanks included.
std::vector<std::string> SequenceAddresses(std::string_view begin,
                                           const std::vector<std::string>& values,
                                           std::string_view end);

}  // namespace halvoreen
