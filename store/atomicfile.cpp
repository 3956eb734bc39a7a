#include "store/atomicfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace halvoreen {

std::optional<std::string> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(ss).str();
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
