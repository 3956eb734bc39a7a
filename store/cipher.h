#pragma once
// The value cipher: a reversible scrambler turning text into upper-case hex under a key,
// used for every job-file value and for the content of qvd:// links.

#include <string>
#include <string_view>

namespace halvoreen {

// Fixed for ever: changing the job-value key makes existing job files unreadable.
inline constexpr std::string_view kJobValueKey = "Tessvaren";       // 9 letters
inline constexpr std::string_view kLinkKey = "Muradine";            // 8 letters
inline constexpr std::string_view kDefaultKey = "Halbrenquostile";  // 15 letters
inline constexpr std::string_view kLinkMarker = "Quorvand";
inline constexpr std::string_view kLinkScheme = "qvd://";

std::string EncipherValue(std::string_view plain, std::string_view key);
std::string DecipherValue(std::string_view cipher, std::string_view key);

// True when the text begins with "qvd://" in any case.
bool IsEncipheredLink(std::string_view text);
// The content of a link: the characters from the 7th on (at most 1000) deciphered with the link
// key. This is what the job-record accessor hands out for URL<k>.
std::string ReadLinkContent(std::string_view link);
// The address a link stands for, as the address parser takes it: the content trimmed of blanks
// and without a trailing marker word.
std::string ReadLinkAddress(std::string_view link);

}  // namespace halvoreen
