#include "store/datafolderlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "store/atomicfile.h"
#include "store/inidocument.h"
#include "store/numbers.h"
#include "store/writeall.h"

namespace halvoreen {

DataFolderLock::~DataFolderLock() {
  if (fd_ >= 0) close(fd_);
}

DataFolderLock::Outcome DataFolderLock::Acquire(const std::string& lockFile,
                                                std::string_view program) {
  int fd = open(lockFile.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  // A folder that may not be written still takes a lock through a file that is there already.
  if (fd < 0 && errno != ENOENT) fd = open(lockFile.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    error_ = errno;
    return Outcome::kFailed;
  }
  // flock belongs to the open file: a second holder in this very process is refused as well.
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    error_ = errno;
    close(fd);
    if (error_ != EWOULDBLOCK) return Outcome::kFailed;
    holder_ = LockHolderText(ReadWholeFile(lockFile).value_or(""));
    return Outcome::kBusy;
  }
  fd_ = fd;
  const std::string text = std::string(program) + " " + std::to_string(getpid()) + "\n";
  if (ftruncate(fd, 0) == 0) {
    [[maybe_unused]] const bool written = WriteAllAt(fd, text, 0);
  }
  return Outcome::kHeld;
}

std::string LockHolderText(std::string_view content) {
  const std::string_view line = TrimBlanks(content.substr(0, content.find('\n')));
  const size_t space = line.rfind(' ');
  if (space == std::string_view::npos) return "another program";
  std::string name;
  // Shown on a terminal: printable characters only.
  for (const char c : TrimBlanks(line.substr(0, space)))
    if (static_cast<unsigned char>(c) >= 32 && c != 127) name.push_back(c);
  const auto pid = ParseInteger(line.substr(space + 1));
  if (name.empty() || !pid || *pid <= 0) return "another program";
  return name + " (process " + std::to_string(*pid) + ")";
}

}  // namespace halvoreen
