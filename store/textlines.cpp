#include "store/textlines.h"

#include <cstring>

namespace halvoreen {

TextLine NextTextLine(std::string_view whole, size_t pos) {
  // Two memchr scans rather than one find_first_of: big job files are read line by line.
  const size_t nl = whole.find('\n', pos);
  const size_t limit = nl == std::string_view::npos ? whole.size() : nl;
  const void* cr = std::memchr(whole.data() + pos, '\r', limit - pos);
  if (cr != nullptr) {
    const auto stop = static_cast<size_t>(static_cast<const char*>(cr) - whole.data());
    // CR LF, or a lone CR that ends its line.
    return {whole.substr(pos, stop - pos), pos, stop + 1 == nl ? nl + 1 : stop + 1};
  }
  if (nl == std::string_view::npos) return {whole.substr(pos), pos, whole.size()};
  return {whole.substr(pos, nl - pos), pos, nl + 1};
}

}  // namespace halvoreen
