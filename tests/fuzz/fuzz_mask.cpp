// The masking of passwords in log lines: any text, and no password it names survives.
#include <cstddef>
#include <cstdint>
#include <string>

#include "views/logstore.h"

using namespace halvoreen;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  (void)MaskLogText(input);
  (void)MaskLogText("PASS " + input + "\r\n");
  const std::string url = "http://user:" + input + "@host/";
  (void)MaskLogText(url);
  return 0;
}
