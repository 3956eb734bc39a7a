#pragma once
// Which copied texts the clipboard monitor offers: those that begin, without regard to case,
// with "http://", "https://" or "ftp://". Leading blanks are not skipped; the whole text, every
// line of it, is what the add-job dialog then receives.

#include <string_view>

namespace halvoreen {

bool IsClipboardAddress(std::string_view text) noexcept;

}  // namespace halvoreen
