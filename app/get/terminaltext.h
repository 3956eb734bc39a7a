#pragma once
// Text that halvoreen-get prints but did not write itself (what servers, archives and job
// records hold): control characters shown as escapes, so that none reaches the terminal.

#include <string>
#include <string_view>

namespace halvoreen {

// text with every control character written as "\x" and two lower-case hex digits, one escape
// per byte: C0 controls (tab, CR and LF included), DEL, C1 controls in UTF-8 (U+0080 to U+009F,
// "\xc2\x9b"), and every byte that is not part of a well-formed UTF-8 character. Other text,
// UTF-8 letters included, is kept as it is.
std::string TerminalText(std::string_view text);

}  // namespace halvoreen
