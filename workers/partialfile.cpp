#include "workers/partialfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "store/translation.h"
#include "store/writeall.h"

namespace halvoreen {
namespace {

constexpr int64_t kZeroStep = 1 << 20;

// Fills [from, to) of fd with zero bytes, one step at a time.
AllocateOutcome WriteZeros(int fd, int64_t from, int64_t to, const std::function<bool()>& stop,
                           const std::function<void(int64_t)>& step) {
  static const std::vector<char> zeros(kZeroStep, 0);
  while (from < to) {
    if (stop && stop()) return AllocateOutcome::kStopped;
    const size_t n = static_cast<size_t>(std::min<int64_t>(to - from, kZeroStep));
    if (!WriteAllAt(fd, std::string_view(zeros.data(), n), from)) return AllocateOutcome::kFailed;
    from += static_cast<int64_t>(n);
    if (step) step(from);
  }
  return AllocateOutcome::kDone;
}

}  // namespace

int OpenPartialFile(const std::string& path, bool create, std::string& why) {
  // O_NONBLOCK: a FIFO planted in the file's place must not hang the worker.
  int flags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  if (create) flags |= O_CREAT | O_EXCL;
  const int fd = open(path.c_str(), flags, 0644);
  if (fd < 0) {
    const int error = errno;
    why = error == ELOOP ? T("it is a symbolic link") : std::strerror(error);
    errno = error;
    return -1;
  }
  struct stat st {};
  int error = EPERM;
  if (fstat(fd, &st) != 0) {
    error = errno;
    why = std::strerror(error);
  } else if (!S_ISREG(st.st_mode)) {
    why = T("it is not a regular file");
  } else if (st.st_nlink > 1) {
    why = T("it has other names (hard links)");
  } else if (st.st_uid != geteuid()) {
    why = T("it belongs to another user");
  } else {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
  }
  close(fd);
  errno = error;
  return -1;
}

int MakePartialFile(const std::string& path, const std::function<void(int fd)>& known,
                    std::string& why) {
  const std::string folder = std::filesystem::path(path).parent_path().string();
  int fd = open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
  if (fd >= 0) {
    known(fd);
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    int error = EEXIST;
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      // Opened again by its name, which the system then shows for it (an unnamed file's
      // descriptor keeps its first, deleted name); it must still be the same file.
      std::string ignored;
      const int named = OpenPartialFile(path, false, ignored);
      const std::string identity = FileIdentity(fd);
      close(fd);
      if (named >= 0 && !identity.empty() && FileIdentity(named) == identity) return named;
      if (named >= 0) close(named);
    } else {
      error = errno;
      close(fd);
    }
    if (error == EEXIST) {
      why = std::strerror(error);
      errno = error;
      return -1;
    }
    // No /proc to name it through: made by its name below.
  } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    const int error = errno;
    why = std::strerror(error);
    errno = error;
    return -1;
  }
  fd = OpenPartialFile(path, true, why);
  if (fd >= 0) known(fd);
  return fd;
}

namespace {

std::string IdentityText(const struct statx& stx) {
  std::string text = std::to_string(stx.stx_ino);
  if (stx.stx_mask & STATX_BTIME) {
    text +=
        ':' + std::to_string(stx.stx_btime.tv_sec) + '.' + std::to_string(stx.stx_btime.tv_nsec);
  }
  return text;
}

}  // namespace

std::string FileIdentity(int fd) {
  struct statx stx {};
  if (statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &stx) != 0 ||
      !(stx.stx_mask & STATX_INO))
    return {};
  return IdentityText(stx);
}

std::string FileIdentityAt(const std::string& path) {
  struct statx stx {};
  if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME, &stx) != 0 ||
      !(stx.stx_mask & STATX_INO))
    return {};
  return IdentityText(stx);
}

bool SameFileIdentity(std::string_view a, std::string_view b) {
  if (a.empty() || b.empty()) return false;
  const size_t ca = a.find(':'), cb = b.find(':');
  if (a.substr(0, ca) != b.substr(0, cb)) return false;
  // A birth time only one side knows (a file system that keeps none) cannot tell them apart.
  return ca == std::string_view::npos || cb == std::string_view::npos || a == b;
}

AllocateOutcome AllocateRange(int fd, int64_t from, int64_t to, const std::function<bool()>& stop,
                              const std::function<void(int64_t)>& step) {
  if (to <= from) return AllocateOutcome::kDone;
  int rc;
  while ((rc = fallocate(fd, 0, from, to - from)) != 0 && errno == EINTR) {
  }
  if (rc == 0) {
    if (step) step(to);
    return AllocateOutcome::kDone;
  }
  // Zero writes only where the file system cannot allocate; a full disk or a size the file
  // system refuses stays an error instead of filling the disk to its last byte.
  if (errno != EOPNOTSUPP && errno != ENOSYS) return AllocateOutcome::kFailed;
  return WriteZeros(fd, from, to, stop, step);
}

std::optional<int64_t> FreeSpaceIn(const std::string& folder) {
  struct statvfs vfs {};
  if (statvfs(folder.c_str(), &vfs) != 0 || vfs.f_blocks == 0) return std::nullopt;
  const auto blocks = static_cast<int64_t>(vfs.f_bavail), unit = static_cast<int64_t>(vfs.f_frsize);
  if (unit > 0 && blocks > INT64_MAX / unit) return INT64_MAX;
  return blocks * unit;
}

bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without RENAME_NOREPLACE: link fails when the target exists.
  if (link(from.c_str(), to.c_str()) != 0) return false;
  unlink(from.c_str());
  return true;
}

}  // namespace halvoreen
