#include "store/mappedfile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

namespace halvoreen {

std::shared_ptr<MappedFile> MappedFile::Open(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // errno says why, as for a file that cannot be opened (a job file must never be taken for
    // a missing one).
    const int error = S_ISDIR(st.st_mode) ? EISDIR : (errno != 0 ? errno : EINVAL);
    close(fd);
    errno = error;
    return nullptr;
  }
  if (st.st_size == 0) return std::shared_ptr<MappedFile>(new MappedFile(fd, nullptr, 0, st));
  const auto size = static_cast<size_t>(st.st_size);
  // Populated at once: one call maps the cached pages instead of a fault for each of them.
  void* data = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  if (data == MAP_FAILED) {
    const int error = errno;
    close(fd);
    errno = error;
    return nullptr;
  }
  // The descriptor stays open: Intact asks it about the file as it was mapped, also after a
  // new file has taken its name.
  return std::shared_ptr<MappedFile>(new MappedFile(fd, static_cast<const char*>(data), size, st));
}

bool MappedFile::Intact() const {
  struct stat st {};
  if (fstat(fd_, &st) != 0) return false;
  return st.st_size == size0_ && st.st_mtim.tv_sec == mtime0_.tv_sec &&
         st.st_mtim.tv_nsec == mtime0_.tv_nsec;
}

MappedFile::~MappedFile() {
  if (data_) munmap(const_cast<char*>(data_), size_);
  close(fd_);
}

}  // namespace halvoreen
