#pragma once
// Text that must stay on one line: an FTP command's argument, an HTTP header's value, and every
// part of an address that becomes one of them. A CR, LF or NUL in such text would end the line
// early and let the rest be read as a command or header of its own.

#include <string_view>

namespace halvoreen {

// A CR, LF or NUL anywhere in text.
bool HoldsLineBreak(std::string_view text);
// One of them percent-encoded (%0D, %0A or %00, in either case): what a part decoded before it
// is sent would hold.
bool HoldsEncodedLineBreak(std::string_view text);

}  // namespace halvoreen
