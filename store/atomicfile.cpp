#include "store/atomicfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace halvoreen {

std::optional<std::string> ReadWholeFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  // One buffer of the file's size, filled by plain reads: a big job file is read once, without
  // the copies of a stream.
  struct stat st {};
  std::string text;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    text.reserve(static_cast<size_t>(st.st_size));
  char chunk[1 << 16];
  bool ok = true;
  for (;;) {
    const size_t room = text.capacity() - text.size();
    if (room >= sizeof chunk) {
      // Straight into the buffer while it has room.
      const size_t at = text.size();
      text.resize(text.capacity());
      const ssize_t n = read(fd, text.data() + at, room);
      text.resize(at + static_cast<size_t>(std::max<ssize_t>(n, 0)));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok = n == 0;
        break;
      }
      continue;
    }
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    text.append(chunk, static_cast<size_t>(n));
  }
  close(fd);
  if (!ok) return std::nullopt;
  return text;
}

bool WriteFileAtomically(const std::string& path, std::string_view data, mode_t mode,
                         int* errorNumber) {
  int firstError = 0;
  auto failed = [&firstError] {
    if (firstError == 0) firstError = errno;
    return false;
  };
  std::string tmp = path + ".tmpXXXXXX";
  int fd = mkstemp(tmp.data());
  if (fd < 0) {
    if (errorNumber) *errorNumber = errno;
    return false;
  }
  bool ok = fchmod(fd, mode) == 0 || failed();
  const char* p = data.data();
  size_t left = data.size();
  while (ok && left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      ok = failed();
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (ok && fsync(fd) != 0) ok = failed();
  if (close(fd) != 0) ok = failed();
  if (ok && std::rename(tmp.c_str(), path.c_str()) != 0) ok = failed();
  if (!ok) unlink(tmp.c_str());
  if (!ok && errorNumber) *errorNumber = firstError;
  return ok;
}

}  // namespace halvoreen
