#pragma once
// A small tmpfs mounted by a test (a full disk on cue), unmounted with its contents when the
// test ends. Needs root, as the tests run in CI.

#include <cstdint>
#include <string>

#include "tests/support/process.h"

namespace halvoreen::test {

class TmpfsMount {
 public:
  // options are tmpfs mount options added after the size (e.g. "nr_inodes=4").
  explicit TmpfsMount(int64_t sizeBytes, const std::string& options = "");
  ~TmpfsMount();
  TmpfsMount(const TmpfsMount&) = delete;
  TmpfsMount& operator=(const TmpfsMount&) = delete;

  // Empty when the mount failed (mounted() false).
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  bool mounted() const { return mounted_; }
  // Bytes in use on the file system.
  int64_t UsedBytes() const;

 private:
  TempDir dir_;
  std::string path_;
  bool mounted_ = false;
};

}  // namespace halvoreen::test
