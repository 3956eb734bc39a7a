/*
 * Matches the three address prefixes without regard to case through StartsWithNoCase; nothing in
 * front of them is skipped.
 */
#include "integration/clipboardrule.h"

#include "store/inidocument.h"

namespace halvoreen {

bool IsClipboardAddress(std::string_view text) noexcept {
  return StartsWithNoCase(text, "http://") || StartsWithNoCase(text, "https://") ||
         StartsWithNoCase(text, "ftp://");
}

}  // namespace halvoreen
