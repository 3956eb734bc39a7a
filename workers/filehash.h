#pragma once
// The digest of a file on disk, read once from start to end with libcrypto, with progress and a
// stop asked for from elsewhere. Any thread.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "store/checksum.h"

namespace halvoreen {

struct FileHash {
  enum Outcome { kDone, kStopped, kFailed } outcome = kFailed;
  std::string hex;  // kDone: the digest in lower-case hex
  int error = 0;    // kFailed: the errno of the open or read that failed (0: the digest itself)
};

// Hashes the file at path. stop is looked at between reads (true ends it: kStopped); progress,
// when set, is told the bytes read and the file's size now and then (at most about once a
// percent).
FileHash HashFile(const std::string& path, ChecksumAlgo algo, const std::function<bool()>& stop,
                  const std::function<void(int64_t done, int64_t total)>& progress = {});

// The digest of bytes in memory, in lower-case hex (tests and small texts).
std::string HashBytes(std::string_view bytes, ChecksumAlgo algo);

}  // namespace halvoreen
