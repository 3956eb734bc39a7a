#pragma once
// The browsers' native-messaging framing on a pipe: a 32-bit length in the machine's own byte
// order, then that many bytes of UTF-8 JSON.

#include <cstddef>
#include <string>
#include <string_view>

namespace halvoreen {

// The largest message taken from the browser: room for a hand-off text of kHandOffMaxPayload
// bytes with its JSON quoting.
inline constexpr std::size_t kNativeMessageMaxIn = 16u << 20;

enum class NativeReadStatus {
  kMessage,    // message holds one message
  kEnd,        // the browser closed the pipe between messages
  kTruncated,  // the pipe ended inside a message
  kOversize,   // the length is above the limit; nothing more can be read in step
};

NativeReadStatus ReadNativeMessage(int fd, std::string& message,
                                   std::size_t limit = kNativeMessageMaxIn);
bool WriteNativeMessage(int fd, std::string_view json);

}  // namespace halvoreen
