#include "store/filelines.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

namespace halvoreen {
namespace {
// Small enough that its fresh pages cost little, big enough that reads are few.
constexpr size_t kChunk = size_t{128} << 10;
}  // namespace

bool FileLines::Next(TextLine& line) {
  for (;;) {
    const std::string_view held(buffer_.data(), held_);
    const bool atEnd = base_ + held_ == size_;
    if (pos_ < held_) {
      const TextLine next = NextTextLine(held, pos_);
      // A line that reaches the end of the bytes held may go on after them, or its CR be
      // followed by an LF there; one that ends in LF cannot.
      if (atEnd || next.end < held_ || held[held_ - 1] == '\n') {
        line = {next.text, base_ + next.begin, base_ + next.end};
        pos_ = next.end;
        return true;
      }
    } else if (atEnd) {
      return false;
    }
    if (!Fill()) return false;
  }
}

bool FileLines::Fill() {
  held_ -= pos_;
  std::copy(buffer_.begin() + static_cast<long>(pos_),
            buffer_.begin() + static_cast<long>(pos_ + held_), buffer_.begin());
  base_ += pos_;
  pos_ = 0;
  // A line longer than the buffer makes it grow.
  if (buffer_.empty()) buffer_.resize(kChunk);
  if (held_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
  const size_t want = std::min(buffer_.size() - held_, size_ - base_ - held_);
  for (;;) {
    const ssize_t n = pread(fd_, buffer_.data() + held_, want, static_cast<off_t>(base_ + held_));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;  // shorter than it was
      failed_ = true;
      return false;
    }
    held_ += static_cast<size_t>(n);
    return true;
  }
}

}  // namespace halvoreen
