#include "store/textlines.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace halvoreen {

TextLine NextTextLine(std::string_view whole, size_t pos) {
  // The first CR or LF ends the line. Big job files are read line by line, and their lines are
  // short: eight bytes are tested at a time, instead of a library search for each of the two.
  const char* p = whole.data();
  const size_t n = whole.size();
  size_t i = pos;
  if constexpr (std::endian::native == std::endian::little) {
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    for (; i + 8 <= n; i += 8) {
      uint64_t w;
      std::memcpy(&w, p + i, 8);
      const uint64_t lf = w ^ (kOnes * '\n'), cr = w ^ (kOnes * '\r');
      // The lowest byte flagged is the first that was zero (a borrow only runs upwards).
      const uint64_t hit = (((lf - kOnes) & ~lf) | ((cr - kOnes) & ~cr)) & kHigh;
      if (hit != 0) {
        i += static_cast<size_t>(std::countr_zero(hit)) / 8;
        break;
      }
    }
  }
  while (i < n && p[i] != '\n' && p[i] != '\r') ++i;
  if (i == n) return {whole.substr(pos), pos, n};
  // CR LF, or a lone CR or LF.
  const size_t end = p[i] == '\r' && i + 1 < n && p[i + 1] == '\n' ? i + 2 : i + 1;
  return {whole.substr(pos, i - pos), pos, end};
}

}  // namespace halvoreen
