// The value cipher and enciphered links: any text deciphers, and enciphered text comes back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "store/cipher.h"

using namespace halvoreen;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.empty() ? 0 : static_cast<unsigned char>(input[0]) % (input.size());
  const std::string_view key = input.substr(0, split);
  const std::string_view text = input.substr(split);
  (void)DecipherValue(text, key);
  (void)DecipherValue(text, kLinkKey);
  // Stored values are UTF-8 text, which never holds the bytes 0 and 255: the cipher counts
  // modulo 255 and cannot tell those two apart.
  if (!key.empty() && text.find_first_of(std::string_view("\0\xff", 2)) == std::string_view::npos &&
      DecipherValue(EncipherValue(text, key), key) != text)
    __builtin_trap();
  (void)IsEncipheredLink(text);
  (void)ReadLinkContent(text);
  (void)ReadLinkAddress(text);
  return 0;
}
