/*
 * Reads and writes the browsers' length-prefixed messages on a file descriptor. ReadFully loops
 * over read until it has the wanted count, the pipe ends or an error other than EINTR occurs.
 * ReadNativeMessage uses it twice, first for the 4-byte header and then for the body, which lets
 * it tell a clean end from a cut message. WriteNativeMessage puts header and body into one buffer
 * for a single WriteAll.
 */
#include "integration/channel/nativemessage.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "store/writeall.h"

namespace halvoreen {
namespace {

// Reads up to size bytes; fewer only at the end of the pipe.
std::size_t ReadFully(int fd, char* data, std::size_t size) {
  std::size_t got = 0;
  // A read may return fewer bytes than asked, so the loop goes on from where the last one stopped;
  // an interrupted read is retried.
  while (got < size) {
    const ssize_t n = read(fd, data + got, size - got);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  return got;
}

}  // namespace

NativeReadStatus ReadNativeMessage(int fd, std::string& message, std::size_t limit) {
  message.clear();
  char header[sizeof(uint32_t)];
  const std::size_t got = ReadFully(fd, header, sizeof(header));
  // No byte at all before a header means the browser closed the pipe between messages, not inside
  // one.
  if (got == 0) return NativeReadStatus::kEnd;
  if (got < sizeof(header)) return NativeReadStatus::kTruncated;
  uint32_t length = 0;
  // Copying the bytes into the integer reads them in host order, as the framing requires, with no
  // alignment demand on the buffer.
  std::memcpy(&length, header, sizeof(length));
  if (length > limit) return NativeReadStatus::kOversize;
  message.resize(length);
  if (ReadFully(fd, message.data(), length) < length) {
    message.clear();
    return NativeReadStatus::kTruncated;
  }
  return NativeReadStatus::kMessage;
}

bool WriteNativeMessage(int fd, std::string_view json) {
  const auto length = static_cast<uint32_t>(json.size());
  std::string frame(sizeof(length), '\0');
  std::memcpy(frame.data(), &length, sizeof(length));
  frame += json;
  return WriteAll(fd, frame);
}

}  // namespace halvoreen
