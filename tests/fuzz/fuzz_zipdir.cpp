// An archive's end records and central directory, as the zip test reads them: any bytes give a
// result or a reason, every damaged range lies inside the file, and the repair plan made from the
// ranges covers each of them.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "zip/repairplan.h"
#include "zip/ziplayout.h"
#include "zip/ziptest.h"

using namespace halvoreen;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = memfd_create("archive", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (write(fd, data, size) != static_cast<ssize_t>(size)) {
    close(fd);
    return 0;
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  const auto fileSize = static_cast<int64_t>(size);

  ZipLayout layout;
  std::string error;
  if (layout.Open(path, error)) {
    if (layout.base() < 0 || layout.centralStart() < layout.base() ||
        layout.centralStart() > fileSize)
      __builtin_trap();
    // Records read wherever the bytes hold a central record's signature (a hostile directory
    // can name any of them), and the ranges of entries said to start there, with sizes as a
    // Zip64 field can give them.
    for (size_t at = 0; at + 4 <= size; ++at) {
      if (data[at] != 'P' || data[at + 1] != 'K' || data[at + 2] != 1 || data[at + 3] != 2)
        continue;
      const auto record = layout.ReadCentralRecord(static_cast<int64_t>(at) - layout.base());
      if (!record) continue;
      if (record->start < 0 || record->start >= fileSize) __builtin_trap();
      for (const int64_t compressed :
           {fileSize - record->start, INT64_MAX, INT64_MIN, int64_t{-1}}) {
        for (const uint32_t flag : {0u, 8u}) {
          const ZipEntryFacts facts{flag, 0, compressed, compressed};
          const int64_t last = layout.EntryLast(record->start, facts, layout.centralStart());
          if (last < record->start || last >= fileSize) __builtin_trap();
        }
      }
    }
  } else if (error.empty()) {
    __builtin_trap();  // a refusal always says why
  }

  const ZipTestResult result = TestZipArchive(path);
  close(fd);
  if (!result.error.empty()) return 0;
  if (result.untested < 0 || result.untested > result.entries) __builtin_trap();
  for (const ZipDamage& d : result.damaged) {
    if (d.entry < 0 || d.entry >= result.entries) __builtin_trap();
    if (d.first < 0 || d.first > d.last || d.last >= fileSize) __builtin_trap();
  }
  for (const int blocks : {1, 3, 64}) {
    const RepairPlan plan = PlanRepair(result.damaged, blocks);
    if (static_cast<int>(plan.blocks.size()) > blocks) __builtin_trap();
    for (const ZipDamage& d : result.damaged) {
      bool covered = false;
      for (const RepairBlock& b : plan.blocks) covered |= b.begin <= d.first && d.last < b.end;
      if (!covered) __builtin_trap();
    }
  }
  return 0;
}
