// The frame of the local hand-off channel as the running program receives it, and the text it
// carries: the reader decides the same however the bytes are split as they arrive, a complete
// frame is exactly what the sender would make of its payload, and any payload parses.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "control/handoff.h"
#include "integration/channel/handoffframe.h"

using namespace halvoreen;

namespace {

// The reader fed the input in pieces of the given length (the last may be shorter).
HandOffFrameReader FedInPieces(std::string_view input, size_t piece) {
  HandOffFrameReader reader;
  for (size_t at = 0; at < input.size(); at += piece) reader.Feed(input.substr(at, piece));
  return reader;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // A frame announced far longer than the input can only be incomplete, and the reader makes
  // room for all of it first (up to 8 MiB a run): a few such inputs in the seeds suffice.
  if (size >= kHandOffHeaderSize) {
    uint32_t length = 0;
    for (size_t i = 4; i < kHandOffHeaderSize; ++i) length = (length << 8) | data[i];
    if (length <= kHandOffMaxPayload && length > size + 64) return 0;
  }
  const HandOffFrameReader whole = FedInPieces(input, input.size() + 1);
  for (const size_t piece : {size_t{1}, size_t{3}, size_t{8}}) {
    const HandOffFrameReader split = FedInPieces(input, piece);
    if (split.status() != whole.status()) __builtin_trap();
    if (whole.status() == HandOffFrameReader::Status::kComplete &&
        (split.kind() != whole.kind() || split.payload() != whole.payload()))
      __builtin_trap();
  }
  if (whole.status() != HandOffFrameReader::Status::kComplete) return 0;
  if (whole.payload().size() > kHandOffMaxPayload) __builtin_trap();
  if (EncodeHandOffFrame(whole.kind(), whole.payload()) != input) __builtin_trap();
  if (whole.kind() != HandOffKind::kText) return 0;
  // The receiver reads the text up to its first zero byte.
  const std::string& payload = whole.payload();
  const std::string_view text(payload.data(), payload.find('\0') == std::string::npos
                                                  ? payload.size()
                                                  : payload.find('\0'));
  HandOffTexts texts;
  if (ParseHandOffText(text, texts) == HandOffForm::kAddressList &&
      texts.PendingBatchUrls.size() != texts.PendingBatchComments.size())
    __builtin_trap();
  return 0;
}
