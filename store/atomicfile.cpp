#include "store/atomicfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

std::optional<FileBytes> ReadFileBytes(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return std::nullopt;
  }
  FileBytes bytes;
  // One more byte than the size says, to notice a file that grew meanwhile.
  size_t room = static_cast<size_t>(st.st_size) + 1;
  bytes.data.reset(new char[room]);  // left uninitialised: the reads fill it
  for (;;) {
    if (bytes.size == room) {
      std::unique_ptr<char[]> bigger(new char[room * 2]);
      std::copy(bytes.data.get(), bytes.data.get() + bytes.size, bigger.get());
      bytes.data = std::move(bigger);
      room *= 2;
    }
    const ssize_t n = read(fd, bytes.data.get() + bytes.size, room - bytes.size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.size += static_cast<size_t>(n);
  }
  close(fd);
  return bytes;
}

bool WriteFileAtomically(const std::string& path, std::string_view data, mode_t mode,
                         int* errorNumber) {
  return WriteFileAtomically(
      path, [data](const PieceWriter& write) { return write(data); }, mode, errorNumber);
}

bool WriteFileAtomically(const std::string& path,
                         const std::function<bool(const PieceWriter&)>& produce, mode_t mode,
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
  const PieceWriter writePiece = [fd](std::string_view piece) {
    const char* p = piece.data();
    size_t left = piece.size();
    while (left > 0) {
      ssize_t n = write(fd, p, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (n == 0) errno = EIO;
        return false;
      }
      p += n;
      left -= static_cast<size_t>(n);
    }
    return true;
  };
  if (ok && !produce(writePiece)) ok = failed();
  if (ok && fsync(fd) != 0) ok = failed();
  if (close(fd) != 0) ok = failed();
  if (ok && std::rename(tmp.c_str(), path.c_str()) != 0) ok = failed();
  if (!ok) unlink(tmp.c_str());
  if (!ok && errorNumber) *errorNumber = firstError;
  return ok;
}

}  // namespace halvoreen
