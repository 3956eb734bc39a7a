#pragma once
// A file's bytes mapped read-only into memory, so that a big file (the job file) is read where
// it lies instead of being copied into fresh memory first, which costs a page fault per page.

#include <sys/stat.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "store/textsource.h"

namespace halvoreen {

class MappedFile : public TextSource {
 public:
  // The regular file at path mapped whole, or null when it cannot be opened or mapped (errno
  // says why). An empty file gives an empty text.
  static std::shared_ptr<MappedFile> Open(const std::string& path);
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile() override;

  // Valid while this object lives. The program replaces files by renaming a new one over them,
  // which leaves the mapped bytes as they were.
  std::string_view Text() const override { return {data_, size_}; }
  // False when the file was changed in place since it was mapped (its size or modification
  // time differ): a file cut short faults where the mapping reaches past its end.
  bool Intact() const override;
  int Descriptor() const override { return fd_; }

 private:
  MappedFile(int fd, const char* data, size_t size, const struct stat& st)
      : fd_(fd), data_(data), size_(size), size0_(st.st_size), mtime0_(st.st_mtim) {}
  int fd_;
  const char* data_;
  size_t size_;
  off_t size0_;
  struct timespec mtime0_;
};

}  // namespace halvoreen
