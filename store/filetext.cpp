#include "store/filetext.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace halvoreen {
namespace {

constexpr size_t kHugePage = size_t{2} << 20;
// A file that changes while it is read is read again this many times before giving up.
constexpr int kAttempts = 3;

// Fresh memory for size bytes, in huge pages where the system gives them, and with its pages
// made at once: a page fault for each 4 KiB page of a big file costs more than reading it, and a
// scan through small pages misses the address cache at every one. Null when there is none.
char* FreshMemory(size_t size, size_t& mapped) {
  const bool huge = size >= kHugePage;
  // Room to start on a huge page's boundary; the unused ends are given back.
  const size_t length = huge ? (size + 2 * kHugePage - 1) & ~(kHugePage - 1) : size;
  void* raw = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  char* data = static_cast<char*>(raw);
  mapped = length;
  if (huge) {
    const auto start = reinterpret_cast<uintptr_t>(raw);
    char* aligned = data + (((start + kHugePage - 1) & ~(kHugePage - 1)) - start);
    const size_t used = (size + kHugePage - 1) & ~(kHugePage - 1);
    if (aligned > data) munmap(data, static_cast<size_t>(aligned - data));
    if (aligned + used < data + length)
      munmap(aligned + used, static_cast<size_t>(data + length - aligned - used));
    data = aligned;
    mapped = used;
    madvise(data, mapped, MADV_HUGEPAGE);  // advice only: without huge pages, small ones serve
  }
#ifdef MADV_POPULATE_WRITE
  madvise(data, mapped, MADV_POPULATE_WRITE);  // older systems make the pages as they are read
#endif
  return data;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

enum class Outcome { kRead, kChanged, kFailed };

// Reads the size bytes the file had into data. kChanged when it ends sooner or goes on after
// them; kFailed with errno set.
Outcome ReadExactly(int fd, char* data, size_t size) {
  size_t got = 0;
  for (;;) {
    char probe = 0;
    // The byte after the end is asked for too: a file that grew meanwhile shows it.
    const ssize_t n = got < size ? pread(fd, data + got, size - got, static_cast<off_t>(got))
                                 : pread(fd, &probe, 1, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Outcome::kFailed;
    if (n == 0) return got == size ? Outcome::kRead : Outcome::kChanged;
    if (got == size) return Outcome::kChanged;
    got += static_cast<size_t>(n);
  }
}

}  // namespace

std::shared_ptr<FileText> FileText::Read(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  auto fail = [fd](int error) {
    close(fd);
    errno = error;
    return nullptr;
  };
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    struct stat before {};
    if (fstat(fd, &before) != 0) return fail(errno);
    // errno says why, as for a file that cannot be opened (a job file must never be taken for a
    // missing one).
    if (!S_ISREG(before.st_mode)) return fail(S_ISDIR(before.st_mode) ? EISDIR : EINVAL);
    const auto size = static_cast<size_t>(before.st_size);
    size_t mapped = 0;
    char* data = size > 0 ? FreshMemory(size, mapped) : nullptr;
    if (size > 0 && !data) return fail(errno);
    std::shared_ptr<FileText> text(new FileText(data, size, mapped));
    const Outcome outcome = ReadExactly(fd, data, size);
    if (outcome == Outcome::kFailed) return fail(errno);
    struct stat after {};
    if (fstat(fd, &after) != 0) return fail(errno);
    if (outcome == Outcome::kRead && SameFile(before, after)) {
      close(fd);
      return text;
    }
    // Another program changed the file while it was read: what was read may be part old, part
    // new.
  }
  return fail(EAGAIN);
}

FileText::~FileText() {
  if (data_) munmap(data_, mapped_);
}

}  // namespace halvoreen
