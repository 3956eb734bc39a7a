#pragma once
// Writing a whole buffer to a file descriptor: short writes and interrupting signals go on with
// the rest, so that callers only ever see all written or a real failure.

#include <sys/types.h>

#include <string_view>

namespace halvoreen {

// Writes every byte of data at the descriptor's position. False with errno telling why when a
// write fails (ENOSPC when the file takes no more bytes without saying why).
bool WriteAll(int fd, std::string_view data);
// The same at offset, leaving the descriptor's position as it was.
bool WriteAllAt(int fd, std::string_view data, off_t offset);

}  // namespace halvoreen
