// Proxy entries as stored in the settings file, as the connections read them, and proxy import
// lines.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "store/proxyimport.h"
#include "store/proxylist.h"
#include "workers/proxy.h"

using namespace halvoreen;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  (void)ParseProxyEntry(input);
  const ProxyListEntry entry = ReadProxyListEntry("name", input);
  (void)CheckProxyListEntry(entry);
  (void)ProxyListValue(entry);
  size_t index = 0;
  for (const std::string& line : SplitProxyLines(input)) {
    if (auto imported = ImportedProxyEntry(index++, line)) (void)ParseProxyEntry(imported->value);
  }
  return 0;
}
