#pragma once
// Lines of a text file whatever their ends: CR LF, LF or a lone CR (files edited on other
// systems), so that readers see the same lines and writers keep each of them intact.

#include <cstddef>
#include <string_view>

namespace halvoreen {

struct TextLine {
  std::string_view text;  // without its line end
  size_t begin = 0;       // offset of the line in the whole text
  size_t end = 0;         // offset after its line end (text.size() for a last line without one)
  // The line's own end: "\r\n", "\n", "\r" or empty.
  std::string_view Ending(std::string_view whole) const {
    return whole.substr(begin + text.size(), end - begin - text.size());
  }
};

// The line that starts at offset pos of whole (pos < whole.size()).
TextLine NextTextLine(std::string_view whole, size_t pos);

}  // namespace halvoreen
