#pragma once
// The lines of an open file read in order through one buffer used again and again. The kernel
// copies the bytes into it, which costs a fraction of reading fresh pages through a mapping
// (the job file is scanned whole when it loads).

#include <cstddef>
#include <vector>

#include "store/textlines.h"

namespace halvoreen {

class FileLines {
 public:
  // The bytes [begin, end) of the file open as fd; begin is where a line starts.
  FileLines(int fd, size_t begin, size_t end) : fd_(fd), size_(end), base_(begin) {}
  // The next line, its offsets the file's; its text is valid until the next call. False at the
  // end, or when the file could not be read (failed then tells, errno why).
  bool Next(TextLine& line);
  bool failed() const { return failed_; }

 private:
  // Keeps the bytes not yet handed out and reads more after them.
  bool Fill();

  int fd_;
  size_t size_;
  std::vector<char> buffer_;
  size_t base_ = 0;  // file offset of buffer_[0]
  size_t held_ = 0;  // bytes in the buffer
  size_t pos_ = 0;   // the next line's offset in the buffer
  bool failed_ = false;
};

}  // namespace halvoreen
