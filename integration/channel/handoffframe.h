#pragma once
// The frame of the local hand-off channel. One connection carries one frame:
//   "HVO", kind (1 byte), payload length (4 bytes, most significant first), payload.
// Kind 'T' carries one of the two hand-off texts (the single address "URLADD"... or an address
// list) exactly as they stand; kind 'S' asks the running program to show its main window and
// carries nothing. The receiver answers a well-formed frame with one byte (HandOffReply) and
// closes; a frame it refuses is closed without an answer.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace halvoreen {

// The largest payload the receiver accepts: 8 MiB, far above the links of any real page (about
// 40,000 links of 200 bytes) and small enough to hold in memory without a second thought.
inline constexpr std::size_t kHandOffMaxPayload = 8u << 20;
inline constexpr std::size_t kHandOffHeaderSize = 8;

enum class HandOffKind : char { kText = 'T', kShow = 'S' };

// The receiver's one-byte answer to a well-formed frame.
enum class HandOffReply : char {
  kOpened = 'O',   // the dialog opened (or the window came to the front)
  kDropped = 'D',  // a single address while a dialog is open: dropped as the rule says
  kBusy = 'B',     // the program is shutting down
};

// The frame of payload; payload must not exceed kHandOffMaxPayload.
std::string EncodeHandOffFrame(HandOffKind kind, std::string_view payload);

// Takes the bytes of one connection as they arrive and tells as early as possible whether they
// form one frame.
class HandOffFrameReader {
 public:
  enum class Status {
    kIncomplete,  // more bytes needed
    kComplete,    // exactly one frame: kind() and payload() hold it
    kMalformed,   // not a frame (wrong header or kind, a payload for 'S', bytes after the frame)
    kOversize,    // the header announces more than kHandOffMaxPayload
  };
  // Once the status is no longer kIncomplete it stays; kComplete turns into kMalformed when
  // bytes follow the frame.
  Status Feed(std::string_view bytes);
  Status status() const { return status_; }
  HandOffKind kind() const { return kind_; }
  const std::string& payload() const { return payload_; }

 private:
  Status status_ = Status::kIncomplete;
  std::string header_;
  std::string payload_;
  std::size_t length_ = 0;
  HandOffKind kind_ = HandOffKind::kText;
};

}  // namespace halvoreen
