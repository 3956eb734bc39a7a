#pragma once
// A file's bytes mapped read-only into memory, for reading a big file (the job file) once
// without copying it into a buffer of its own first.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace halvoreen {

class MappedFile {
 public:
  // The regular file at path mapped whole, or nothing when it cannot be opened or mapped. An
  // empty file gives an empty view.
  static std::optional<MappedFile> Open(const std::string& path);
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  // Valid while this object lives. Files are replaced by renaming a new one over them, so the
  // mapped bytes do not change under the reader.
  std::string_view view() const { return {data_, size_}; }

 private:
  MappedFile(const char* data, size_t size) : data_(data), size_(size) {}
  const char* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace halvoreen
