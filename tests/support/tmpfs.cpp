/*
 * Mounts a tmpfs of the given size on a fresh temporary folder and detaches it lazily on
 * destruction; path_ is set only after the mount succeeds.
 */
#include "tests/support/tmpfs.h"

#include <sys/mount.h>
#include <sys/statvfs.h>

namespace halvoreen::test {

TmpfsMount::TmpfsMount(int64_t sizeBytes, const std::string& options) : dir_("halvoreen-tmpfs") {
  std::string data = "size=" + std::to_string(sizeBytes) + ",mode=0755";
  if (!options.empty()) data += "," + options;
  mounted_ = mount("tmpfs", dir_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, data.c_str()) == 0;
  if (mounted_) path_ = dir_.path();
}

TmpfsMount::~TmpfsMount() {
  if (mounted_) umount2(dir_.path().c_str(), MNT_DETACH);
}

int64_t TmpfsMount::UsedBytes() const {
  struct statvfs vfs {};
  if (statvfs(path_.c_str(), &vfs) != 0) return -1;
  // Used blocks times the fragment size: 100 used blocks of 4096 bytes give 409600.
  return static_cast<int64_t>(vfs.f_blocks - vfs.f_bfree) * static_cast<int64_t>(vfs.f_frsize);
}

}  // namespace halvoreen::test
