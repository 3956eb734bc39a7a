/*
 * Writes and reads the hand-off frame. EncodeHandOffFrame puts the header in front of the payload.
 * HandOffFrameReader::Feed takes a connection's bytes piece by piece: it fills the 8-byte header
 * first, then exactly the announced payload, and it refuses as soon as the bytes cannot be a
 * frame.
 */
#include "integration/channel/handoffframe.h"

#include <algorithm>

namespace halvoreen {
namespace {

constexpr std::string_view kMagic = "HVO";

bool KnownKind(char kind) {
  return kind == static_cast<char>(HandOffKind::kText) ||
         kind == static_cast<char>(HandOffKind::kShow);
}

}  // namespace

std::string EncodeHandOffFrame(HandOffKind kind, std::string_view payload) {
  std::string frame(kMagic);
  frame += static_cast<char>(kind);
  const auto length = static_cast<uint32_t>(payload.size());
  // The length is written most significant byte first, so a 300-byte payload gives the bytes 00 00
  // 01 2C.
  for (int shift = 24; shift >= 0; shift -= 8) frame += static_cast<char>((length >> shift) & 0xFF);
  frame += payload;
  return frame;
}

HandOffFrameReader::Status HandOffFrameReader::Feed(std::string_view bytes) {
  if (status_ == Status::kMalformed || status_ == Status::kOversize) return status_;
  if (status_ == Status::kComplete) {
    if (!bytes.empty()) status_ = Status::kMalformed;
    return status_;
  }
  if (header_.size() < kHandOffHeaderSize) {
    const std::size_t take = std::min(bytes.size(), kHandOffHeaderSize - header_.size());
    header_.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
    // Refused as soon as a byte shows that this is no frame.
    const std::size_t magic = std::min(header_.size(), kMagic.size());
    // Only as much of the magic as has arrived is compared, so "HX" is refused after two bytes.
    if (header_.compare(0, magic, kMagic.substr(0, magic)) != 0)
      return status_ = Status::kMalformed;
    if (header_.size() > kMagic.size() && !KnownKind(header_[kMagic.size()]))
      return status_ = Status::kMalformed;
    if (header_.size() < kHandOffHeaderSize) return status_;
    kind_ = static_cast<HandOffKind>(header_[kMagic.size()]);
    length_ = 0;
    for (std::size_t i = 4; i < kHandOffHeaderSize; ++i)
      length_ = (length_ << 8) | static_cast<unsigned char>(header_[i]);
    if (length_ > kHandOffMaxPayload) return status_ = Status::kOversize;
    if (kind_ == HandOffKind::kShow && length_ != 0) return status_ = Status::kMalformed;
    payload_.reserve(length_);
  }
  // Bytes beyond the payload stay in bytes, and any left over make the frame malformed below. A
  // kShow frame has length 0 and completes here at once.
  const std::size_t take = std::min(bytes.size(), length_ - payload_.size());
  payload_.append(bytes.substr(0, take));
  bytes.remove_prefix(take);
  if (payload_.size() < length_) return status_;
  status_ = bytes.empty() ? Status::kComplete : Status::kMalformed;
  return status_;
}

}  // namespace halvoreen
