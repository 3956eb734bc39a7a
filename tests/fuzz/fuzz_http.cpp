// A reply's header lines and the check that it is the requested part of the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "workers/curlconnection.h"

using namespace halvoreen;

// Lines keep their newline; input ending in one also hands over an empty last piece, and empty
// input hands over one empty line.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  HttpReply reply;
  size_t from = 0;
  while (from <= input.size()) {
    const size_t nl = input.find('\n', from);
    const size_t end = nl == std::string_view::npos ? input.size() : nl + 1;
    TakeHeaderLine(reply, input.substr(from, end - from));
    if (nl == std::string_view::npos) break;
    from = end;
  }
  const int64_t start = reply.RangeStart();
  const int64_t total = reply.RangeTotal();
  // No header lines may give a negative total.
  if (total < 0) __builtin_trap();
  // Each pair of these starts and totals, 2^62 included, only has to run without crashing.
  for (int64_t s : {int64_t{0}, start, int64_t{1}})
    for (int64_t t : {total, reply.contentLength, int64_t{1} << 62})
      (void)ReplyFitsRequest(reply, s, t);
  return 0;
}
