#pragma once
// Zip archives for the repair tests, made by Info-ZIP's zip and Python's zipfile
// (tests/support/zip_fixtures.py), with the position of every entry as the script found it. The
// sets the tests use are made once by the build and shared: a test copies an archive
// (CopyArchive) before it changes it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace halvoreen::test {

struct FixtureEntry {
  int index = 0;
  std::string name;
  int64_t first = 0;  // local header
  int64_t last = 0;   // last byte before the next structure (and before any gap)
  int64_t data = 0;   // first byte of the compressed data
  int64_t compressed = 0;
  int method = 0;
  int flags = 0;
};

struct FixtureArchive {
  std::string name;
  std::string path;
  std::vector<FixtureEntry> entries;
};

class ZipFixtures {
 public:
  // No arguments: the small archives. {"zip64"}: also "py-zip64.zip", a sparse archive of more
  // than 4 GiB. {"big", MIB}: only "big.zip" of that many MiB. A set the build did not make is
  // made now, in a folder of this object's own.
  explicit ZipFixtures(const std::vector<std::string>& mode = {});
  const std::vector<FixtureArchive>& archives() const { return archives_; }
  const FixtureArchive& archive(const std::string& name) const;

 private:
  std::unique_ptr<TempDir> made_;  // only for a set the build did not make
  std::vector<FixtureArchive> archives_;
};

// Inverts the byte at offset (a damaged byte that is sure to differ).
void FlipByte(const std::string& path, int64_t offset);
// Damages an entry's data in its middle.
void DamageEntry(const std::string& path, const FixtureEntry& entry);
// Copies an archive (sparse files stay sparse).
void CopyArchive(const std::string& from, const std::string& to);

}  // namespace halvoreen::test
