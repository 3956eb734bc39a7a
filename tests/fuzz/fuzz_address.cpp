// The address grammar and the address helpers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "store/address.h"
#include "store/jobaddress.h"

using namespace halvoreen;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  AddressParseContext context;
  const ParsedAddress parsed = ParseJobAddress(input, context);
  if (parsed.ok()) {
    (void)ConnectionAddressEntries(3, input, parsed.parts, true);
    // A host read from an address is a plain host: no brackets left around it.
    if (!parsed.parts.server.empty() && parsed.parts.server.front() == '[' &&
        parsed.parts.server.back() == ']' && parsed.parts.server.size() > 2)
      __builtin_trap();
    // An accepted address has no part that could end an FTP command or an HTTP header early.
    if (!PartHoldingLineBreak(parsed.parts, parsed.scheme).empty() || AddressHoldsLineBreak(input))
      __builtin_trap();
  }
  const HostPort hp = SplitHostPort(input);
  (void)BracketedHost(hp.host);
  (void)TidyTypedAddress(input, true);
  const std::string bare = WithoutUserInfo(input);
  // Stripping is idempotent and never makes an address longer.
  if (bare.size() > input.size() || WithoutUserInfo(bare) != bare) __builtin_trap();
  (void)EncodeAddress(input);
  (void)AbsoluteLocation("http://h:1/a/b", input);
  return 0;
}
