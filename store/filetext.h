#pragma once
// A file's bytes read whole into memory this program owns (the job file, read lazily from it):
// what another program does to the file afterwards, cutting it short or rewriting it in place,
// changes nothing that was read.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "store/textsource.h"

namespace halvoreen {

class FileText : public TextSource {
 public:
  // The regular file at path, or null when it cannot be read (errno says why; EAGAIN: it kept
  // changing while it was read). An empty file gives an empty text.
  static std::shared_ptr<FileText> Read(const std::string& path);
  FileText(const FileText&) = delete;
  FileText& operator=(const FileText&) = delete;
  ~FileText() override;

  std::string_view Text() const override { return {data_, size_}; }

 private:
  FileText(char* data, size_t size, size_t mapped) : data_(data), size_(size), mapped_(mapped) {}
  char* data_;
  size_t size_;
  size_t mapped_;  // bytes of the private mapping that holds the text
};

}  // namespace halvoreen
