/*
 * Builds the two hand-off texts, passing each field through HandOffField so that no field can add
 * a separator of its own.
 */
#include "integration/channel/handofftext.h"

namespace halvoreen {

std::string HandOffField(std::string_view text) {
  std::string field(text);
  for (char& c : field)
    if (c == kHandOffSeparator || c == '\0') c = ' ';
  return field;
}

std::string SingleAddressText(std::string_view url, std::string_view comment,
                              std::string_view referer) {
  return "URLADD" + HandOffField(url) + kHandOffSeparator + HandOffField(comment) +
         kHandOffSeparator + HandOffField(referer);
}

std::string AddressListText(std::string_view referer, const std::vector<BrowserLink>& links) {
  std::string text = HandOffField(referer);
  // A list that began with "URLADD" would be read as a single address.
  if (text.rfind("URLADD", 0) == 0) text.clear();
  text += kHandOffSeparator;
  for (const BrowserLink& link : links) {
    const std::string url = HandOffField(link.url);
    if (url.empty()) continue;
    text += url + kHandOffSeparator + HandOffField(link.comment) + kHandOffSeparator;
  }
  return text;
}

}  // namespace halvoreen
