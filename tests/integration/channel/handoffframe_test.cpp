/*
 * Checks the hand-off frame reader against the encoder. A frame from EncodeHandOffFrame, fed in
 * pieces of several sizes, must come back as the same kind and payload. Hand-built headers must
 * get an early verdict, and that verdict must hold. Header builds those bytes as the tests expect
 * them: "HVO", a kind byte, then the length.
 */
#include "integration/channel/handoffframe.h"

#include <gtest/gtest.h>

namespace halvoreen {
namespace {

using Status = HandOffFrameReader::Status;

// The length goes in as four bytes, most significant first: 258 gives 00 00 01 02.
std::string Header(char kind, uint32_t length) {
  std::string h = "HVO";
  h += kind;
  for (int shift = 24; shift >= 0; shift -= 8) h += static_cast<char>((length >> shift) & 0xFF);
  return h;
}

TEST(HandOffFrame, ReadsWhatWasWrittenInPiecesOfAnySize) {
  // A NUL and vertical tabs in the text mean the reader must go by the length, not by any
  // terminator.
  const std::string text = std::string("URLADDhttp://h/f\vcomment\vhttp://h/") + '\0' + "tail";
  for (size_t piece : {size_t{1}, size_t{3}, size_t{7}, size_t{1000}}) {
    const std::string frame = EncodeHandOffFrame(HandOffKind::kText, text);
    HandOffFrameReader reader;
    Status status = Status::kIncomplete;
    for (size_t at = 0; at < frame.size(); at += piece) {
      // Every piece before the last must leave the reader incomplete, so it may not report a frame
      // early.
      ASSERT_EQ(status, Status::kIncomplete) << piece;
      status = reader.Feed(std::string_view(frame).substr(at, piece));
    }
    EXPECT_EQ(status, Status::kComplete) << piece;
    EXPECT_EQ(reader.kind(), HandOffKind::kText);
    EXPECT_EQ(reader.payload(), text);
  }
  HandOffFrameReader show;
  EXPECT_EQ(show.Feed(EncodeHandOffFrame(HandOffKind::kShow, "")), Status::kComplete);
  EXPECT_EQ(show.kind(), HandOffKind::kShow);
  HandOffFrameReader empty;  // an empty text is an empty address list
  EXPECT_EQ(empty.Feed(EncodeHandOffFrame(HandOffKind::kText, "")), Status::kComplete);
}

TEST(HandOffFrame, RefusesWhatIsNoFrameAsSoonAsItShows) {
  struct Case {
    const char* what;
    std::string bytes;
    Status status;
  };
  const uint32_t max = static_cast<uint32_t>(kHandOffMaxPayload);
  for (const Case& c : std::initializer_list<Case>{
           {"wrong first byte", "GET / HTTP/1.1\r\n", Status::kMalformed},
           {"wrong third byte", "HVX", Status::kMalformed},
           {"unknown kind", Header('Z', 0), Status::kMalformed},
           {"show with a payload", Header('S', 1) + "x", Status::kMalformed},
           {"a byte after the frame", Header('T', 2) + "abc", Status::kMalformed},
           {"length above the limit", Header('T', max + 1), Status::kOversize},
           {"largest length", Header('T', 0xFFFFFFFFu), Status::kOversize},
           {"length at the limit waits for its bytes", Header('T', max) + "abc",
            Status::kIncomplete},
           {"half a header", "HV", Status::kIncomplete}}) {
    HandOffFrameReader reader;
    EXPECT_EQ(reader.Feed(c.bytes), c.status) << c.what;
    // A verdict stays.
    if (c.status != Status::kIncomplete) {
      // After a verdict, even a valid header does not change the status.
      EXPECT_EQ(reader.Feed(Header('T', 0)), c.status) << c.what;
    }
  }
  HandOffFrameReader late;
  ASSERT_EQ(late.Feed(Header('T', 1) + "x"), Status::kComplete);
  // Once a frame is complete, any further byte is malformed.
  EXPECT_EQ(late.Feed("y"), Status::kMalformed);
}

}  // namespace
}  // namespace halvoreen
