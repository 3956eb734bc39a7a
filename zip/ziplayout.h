#pragma once
// Where the entries of a zip archive lie in its file: the bytes before the archive (a
// self-extracting prefix), the central directory, and for each entry the byte range from its
// local header to the end of its data or data descriptor. Offsets come from the records the
// central directory keeps, never from adding up sizes, so gaps and prefixes cost nothing.

#include <cstdint>
#include <optional>
#include <string>

namespace halvoreen {

// What the central directory says about an entry's data (sizes resolved from Zip64 fields).
struct ZipEntryFacts {
  uint32_t flag = 0;  // general purpose bits; bit 3: a data descriptor follows the data
  uint32_t crc = 0;
  int64_t compressedSize = 0;
  int64_t uncompressedSize = 0;
};

class ZipLayout {
 public:
  ZipLayout() = default;
  ~ZipLayout();
  ZipLayout(const ZipLayout&) = delete;
  ZipLayout& operator=(const ZipLayout&) = delete;

  // Opens the file and finds its end-of-central-directory record the way the zip reader does.
  // False with the reason in error when the file cannot be read or is no zip archive.
  bool Open(const std::string& path, std::string& error);

  int64_t fileSize() const { return fileSize_; }
  // Bytes in front of the archive proper; the directory's offsets count from there.
  int64_t base() const { return base_; }
  // File offset of the central directory (it ends every entry range at the latest).
  int64_t centralStart() const { return centralStart_; }

  // What the central record that starts at directoryPos (an offset counted from base(), as the
  // zip reader hands it out) records: the file offset of the entry's local header, and whether
  // any of its offset and sizes had to be taken from the Zip64 field. nullopt when the record
  // cannot be read.
  struct CentralRecord {
    int64_t start = 0;
    bool zip64 = false;
  };
  std::optional<CentralRecord> ReadCentralRecord(int64_t directoryPos) const;

  // The offset of the entry's last byte: its local header, its data and, when bit 3 is set,
  // its data descriptor. A local header that cannot be read (damaged) gives limit - 1, limit
  // being the offset of the next structure after the entry. Never beyond the file's end.
  int64_t EntryLast(int64_t start, const ZipEntryFacts& facts, int64_t limit) const;

 private:
  bool ReadAt(int64_t offset, void* buffer, size_t size) const;
  bool FindDirectoryEnd(std::string& error);

  int fd_ = -1;
  int64_t fileSize_ = 0;
  int64_t base_ = 0;
  int64_t centralStart_ = 0;
};

}  // namespace halvoreen
