/*
 * Tests native-messaging framing, where a 4-byte length in the machine's byte order precedes that
 * many bytes of message. ReadNativeMessage takes one frame per call from a descriptor and reports
 * kEnd when the stream closes on a frame boundary. It reports kTruncated when the length or the
 * body is cut short, and kOversize when the length exceeds the limit given as its third argument.
 * WriteNativeMessage writes the same framing, so its output reads back through ReadNativeMessage.
 */
#include "integration/channel/nativemessage.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace halvoreen {
namespace {

// A pipe holding bytes, its writing end closed.
class Pipe {
 public:
  explicit Pipe(const std::string& bytes) {
    EXPECT_EQ(pipe(fds_), 0);
    // Every byte is written before any read in this single thread, so the bytes must fit the
    // pipe's buffer; the small frames here do.
    EXPECT_EQ(write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    // Closing the writing end lets the reader meet end of file after the last byte, instead of
    // blocking.
    close(fds_[1]);
  }
  ~Pipe() { close(fds_[0]); }
  int fd() const { return fds_[0]; }

 private:
  // Both ends start at -1, so the destructor closes -1 rather than a random descriptor if pipe()
  // failed.
  int fds_[2] = {-1, -1};
};

std::string Length(uint32_t n) {
  std::string bytes(4, '\0');
  std::memcpy(bytes.data(), &n, 4);  // the machine's own byte order, as the browsers write it
  return bytes;
}

TEST(NativeMessage, ReadsMessagesUntilTheBrowserCloses) {
  Pipe p(Length(7) + "{\"a\":1}" + Length(2) + "{}");
  std::string message;
  EXPECT_EQ(ReadNativeMessage(p.fd(), message), NativeReadStatus::kMessage);
  EXPECT_EQ(message, "{\"a\":1}");
  EXPECT_EQ(ReadNativeMessage(p.fd(), message), NativeReadStatus::kMessage);
  EXPECT_EQ(message, "{}");
  // The stream ends exactly after the second frame, so the third read reports a clean end rather
  // than truncation.
  EXPECT_EQ(ReadNativeMessage(p.fd(), message), NativeReadStatus::kEnd);
}

TEST(NativeMessage, TruncatedAndOversizeFramesAreTold) {
  struct Case {
    const char* what;
    std::string bytes;
    NativeReadStatus status;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"half a length", std::string("\x05\x00", 2), NativeReadStatus::kTruncated},
           {"short body", Length(10) + "{}", NativeReadStatus::kTruncated},
           {"above the limit", Length(101) + "{}", NativeReadStatus::kOversize},
           {"at the limit", Length(100) + std::string(100, ' '), NativeReadStatus::kMessage}}) {
    Pipe p(c.bytes);
    std::string message;
    EXPECT_EQ(ReadNativeMessage(p.fd(), message, 100), c.status) << c.what;
  }
}

TEST(NativeMessage, WritesTheLengthInFront) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_TRUE(WriteNativeMessage(fds[1], "{\"ok\":true}"));
  // The writing end is closed before reading, so the frame must already be complete in the pipe.
  close(fds[1]);
  std::string message;
  EXPECT_EQ(ReadNativeMessage(fds[0], message), NativeReadStatus::kMessage);
  EXPECT_EQ(message, "{\"ok\":true}");
  close(fds[0]);
}

}  // namespace
}  // namespace halvoreen
