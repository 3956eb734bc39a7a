#pragma once
// The CRC test of a zip archive: every entry decompressed and its CRC-32 and length compared with
// the central directory's, and for each damaged entry the byte range it occupies in the file.
// Runs on the caller's thread; the hooks report progress and damaged entries as they are found.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace halvoreen {

// A damaged entry and the bytes [first, last] of the file that hold it (local header, data and
// data descriptor).
struct ZipDamage {
  int entry = 0;  // 0-based, in the order of the central directory
  std::string name;
  int64_t first = 0;
  int64_t last = 0;
  bool operator==(const ZipDamage&) const = default;
};

struct ZipTestResult {
  // Set when the archive could not be tested at all (missing file, not a zip archive, damaged
  // central directory); nothing else is meaningful then.
  std::string error;
  bool cancelled = false;
  int entries = 0;
  // Entries the reader cannot check: enciphered ones and unknown compression methods.
  int untested = 0;
  std::vector<ZipDamage> damaged;  // in the order found
  bool ok() const { return error.empty() && !cancelled; }
};

struct ZipTestHooks {
  // Percent of the entries' bytes tested, each time it changes (0 to 100).
  std::function<void(int percent)> progress;
  // A damaged entry, as soon as it is found; the test goes on when this returns.
  std::function<void(const ZipDamage&)> damaged;
  // Polled between reads; the test ends early (cancelled) once it is set.
  const std::atomic<bool>* cancel = nullptr;
};

ZipTestResult TestZipArchive(const std::string& path, const ZipTestHooks& hooks = {});

// "No CRC error" for a test that found nothing damaged, with a second line naming the entries it
// could not check, so that an archive of enciphered entries is not called intact.
std::string NoCrcErrorText(const ZipTestResult& result);

// Whether the linked zip reader takes sizes and offsets from Zip64 fields. When it does not, an
// archive that needs them (entries at or beyond 4 GiB) is refused with a reason, since every such
// entry would otherwise look damaged.
bool ZipReaderReadsZip64();

}  // namespace halvoreen
