/*
 * Writes a whole buffer by calling write or pwrite again until every byte is out. Both public
 * functions share one loop and differ only in whether an offset is carried.
 */
#include "store/writeall.h"

#include <unistd.h>

#include <cerrno>
#include <optional>

namespace halvoreen {
namespace {

bool WriteLoop(int fd, std::string_view data, std::optional<off_t> offset) {
  while (!data.empty()) {
    const ssize_t n = offset ? pwrite(fd, data.data(), data.size(), *offset)
                             : write(fd, data.data(), data.size());
    // EINTR retries the same write. A zero-byte write reports ENOSPC, so a failure always comes
    // with an errno.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
    // Only the local offset advances, and pwrite leaves the descriptor's position alone.
    if (offset) *offset += n;
  }
  return true;
}

}  // namespace

bool WriteAll(int fd, std::string_view data) { return WriteLoop(fd, data, std::nullopt); }

bool WriteAllAt(int fd, std::string_view data, off_t offset) { return WriteLoop(fd, data, offset); }

}  // namespace halvoreen
