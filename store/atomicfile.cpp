#include "store/atomicfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "store/writeall.h"

namespace halvoreen {
namespace {

constexpr std::string_view kTempMark = ".tmp";
constexpr size_t kTempLetters = 6;  // mkstemp's XXXXXX
constexpr off_t kEarlyWriteback = off_t{8} << 20;

}  // namespace

std::optional<std::string> ReadWholeFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string out;
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) out.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // A folder, an I/O error: the file exists but cannot be read.
      const int error = errno;
      close(fd);
      errno = error;
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return out;
}

std::optional<FileBytes> ReadFileBytes(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  auto fail = [fd](int error) {
    close(fd);
    errno = error;
    return std::nullopt;
  };
  struct stat st {};
  if (fstat(fd, &st) != 0) return fail(errno);
  if (!S_ISREG(st.st_mode)) return fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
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
    if (n < 0) return fail(errno);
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
                         int* errorNumber, const std::function<bool()>& beforeRename) {
  std::string tmp = path + std::string(kTempMark) + std::string(kTempLetters, 'X');
  int firstError = 0;
  auto failed = [&firstError] {
    if (firstError == 0) firstError = errno;
    return false;
  };
  int fd = mkstemp(tmp.data());
  if (fd < 0) {
    if (errorNumber) *errorNumber = errno;
    return false;
  }
  bool ok = fchmod(fd, mode) == 0 || failed();
  // A big file's pages are sent to the disk while the rest is still being written, so that the
  // sync at the end waits for less (a job file of 50 MB: about a quarter less).
  off_t written = 0, sent = 0;
  const auto wrote = [fd, &written, &sent](size_t n) {
    written += static_cast<off_t>(n);
    if (written - sent < kEarlyWriteback) return;
    sync_file_range(fd, sent, written - sent, SYNC_FILE_RANGE_WRITE);
    sent = written;
  };
  const auto writePiece = [fd, &wrote](std::string_view piece) {
    if (!WriteAll(fd, piece)) return false;
    wrote(piece.size());
    return true;
  };
  if (ok && !produce(PieceWriter{writePiece})) ok = failed();
  // The hook may wait (for other files to reach the disk): this file's pages go on being written
  // meanwhile.
  if (ok && beforeRename && !beforeRename()) ok = failed();
  if (ok && fsync(fd) != 0) ok = failed();
  if (close(fd) != 0) ok = failed();
  if (ok && std::rename(tmp.c_str(), path.c_str()) != 0) ok = failed();
  if (!ok) unlink(tmp.c_str());
  if (!ok && errorNumber) *errorNumber = firstError;
  if (!ok) errno = firstError;
  return ok;
}

void RemoveStaleTempFiles(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string prefix =
      (slash == std::string::npos ? path : path.substr(slash + 1)) + std::string(kTempMark);
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.size() != prefix.size() + kTempLetters || !name.starts_with(prefix)) continue;
    // Regular files only: anything else of that name is not one of ours.
    struct stat st {};
    if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
      continue;
    unlinkat(dirfd(dir), entry->d_name, 0);
  }
  closedir(dir);
}

}  // namespace halvoreen
