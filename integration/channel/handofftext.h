#pragma once
// The two hand-off texts as the browser side writes them, VT standing for the character 0x0B:
//   single address: "URLADD" address VT comment VT referring page
//   address list:   referring page VT address 1 VT comment 1 VT ... address n VT comment n VT

#include <string>
#include <string_view>
#include <vector>

namespace halvoreen {

inline constexpr char kHandOffSeparator = '\x0B';

struct BrowserLink {
  std::string url;
  std::string comment;
};

// A separator or a zero byte inside a text would change where the receiver splits it (or end
// the text there): each becomes a blank.
std::string HandOffField(std::string_view text);

std::string SingleAddressText(std::string_view url, std::string_view comment,
                              std::string_view referer);
// Links without an address are left out: an empty address ends the receiver's list.
std::string AddressListText(std::string_view referer, const std::vector<BrowserLink>& links);

}  // namespace halvoreen
