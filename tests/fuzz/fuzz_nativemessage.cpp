// The browsers' native-messaging framing as the host reads it from its standard input: any bytes
// on the pipe give messages that are exactly the slices the lengths name, then an end, a message
// cut short or one too large, and never more than the limit in memory.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "integration/channel/nativemessage.h"

using namespace halvoreen;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (size > 4096) return 0;  // written whole into the pipe before it is read
  // Limits the inputs reach, so that lengths above and below them both occur (the reader makes
  // room for a message before reading it: the real limit would cost each run megabytes).
  for (const size_t limit : {size_t{64}, size_t{4096}}) {
    int pipes[2];
    if (pipe2(pipes, O_CLOEXEC) != 0) return 0;
    const bool written = write(pipes[1], data, size) == static_cast<ssize_t>(size);
    close(pipes[1]);
    size_t at = 0;  // where the next length lies in the input
    std::string message;
    for (bool more = written; more;) {
      const NativeReadStatus status = ReadNativeMessage(pipes[0], message, limit);
      uint32_t length = 0;
      if (size - at >= sizeof length) std::memcpy(&length, data + at, sizeof length);
      switch (status) {
        case NativeReadStatus::kMessage:
          if (size - at < sizeof length || length > limit || message.size() != length ||
              input.substr(at + sizeof length, length) != message)
            __builtin_trap();
          at += sizeof length + length;
          break;
        case NativeReadStatus::kEnd:
          if (at != size) __builtin_trap();
          more = false;
          break;
        case NativeReadStatus::kTruncated:
          if (!message.empty() ||
              (size - at >= sizeof length && size - at - sizeof length >= length) || at == size)
            __builtin_trap();
          more = false;
          break;
        case NativeReadStatus::kOversize:
          if (size - at < sizeof length || length <= limit) __builtin_trap();
          more = false;
          break;
      }
    }
    close(pipes[0]);
  }
  return 0;
}
