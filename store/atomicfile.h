#pragma once
// Whole-file reads and crash-safe replacement of a file (temporary file, flush, rename).

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace halvoreen {

// The file's bytes; nullopt when it cannot be read, with errno telling why (ENOENT: no file).
std::optional<std::string> ReadWholeFile(const std::string& path);
// The same for big files (the job file): the bytes in a buffer that is not cleared before the
// reads fill it.
struct FileBytes {
  std::unique_ptr<char[]> data;
  size_t size = 0;
  std::string_view view() const { return {data.get(), size}; }
};
// nullopt with errno as ReadWholeFile (EISDIR or EINVAL for what is not a regular file).
std::optional<FileBytes> ReadFileBytes(const std::string& path);
// Writes data to a temporary file beside path, syncs it and renames it over path. On any
// failure the previous file is left untouched, the temporary file is removed and false returned,
// with errno (and errorNumber, when given) telling why.
bool WriteFileAtomically(const std::string& path, std::string_view data, mode_t mode = 0600,
                         int* errorNumber = nullptr);
// The same with the content made piece by piece (a big file is never laid out whole in memory
// first): produce hands each piece in order to the writer it is given, and stops when that
// fails.
struct PieceWriter {
  std::function<bool(std::string_view piece)> write;
  bool operator()(std::string_view piece) const { return write(piece); }
};
// beforeRename runs once the whole content is written and before the file takes path's name;
// when it fails (errno says why) the old file stays.
bool WriteFileAtomically(const std::string& path,
                         const std::function<bool(const PieceWriter&)>& produce, mode_t mode = 0600,
                         int* errorNumber = nullptr,
                         const std::function<bool()>& beforeRename = {});
// Removes the temporary files that WriteFileAtomically leaves behind for path when the process
// is killed while it writes. Only call it while no other program may be writing path.
void RemoveStaleTempFiles(const std::string& path);

}  // namespace halvoreen
