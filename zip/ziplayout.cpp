#include "zip/ziplayout.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "store/translation.h"

namespace halvoreen {
namespace {

constexpr uint32_t kLocalHeaderSig = 0x04034b50;
constexpr uint32_t kCentralHeaderSig = 0x02014b50;
constexpr uint32_t kDirectoryEndSig = 0x06054b50;
constexpr uint32_t kZip64DirectoryEndSig = 0x06064b50;
constexpr uint32_t kZip64LocatorSig = 0x07064b50;
constexpr uint32_t kDescriptorSig = 0x08074b50;
constexpr int64_t kLocalHeaderSize = 30;
constexpr int64_t kCentralHeaderSize = 46;
constexpr uint32_t kZip64Mark = 0xFFFFFFFF;
// The reader looks for the end records in this many bytes at the end of the file.
constexpr int64_t kEndSearch = 0xFFFF;

uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t Le64(const unsigned char* p) {
  return static_cast<uint64_t>(Le32(p)) | (static_cast<uint64_t>(Le32(p + 4)) << 32);
}

// The last offset in tail at which sig starts with at least need bytes to follow, or -1.
int64_t FindLast(const std::vector<unsigned char>& tail, uint32_t sig, size_t need) {
  if (tail.size() < need) return -1;
  for (size_t i = tail.size() - need + 1; i-- > 0;)
    if (Le32(&tail[i]) == sig) return static_cast<int64_t>(i);
  return -1;
}

}  // namespace

ZipLayout::~ZipLayout() {
  if (fd_ >= 0) close(fd_);
}

bool ZipLayout::ReadAt(int64_t offset, void* buffer, size_t size) const {
  if (offset < 0 || offset > fileSize_ || static_cast<int64_t>(size) > fileSize_ - offset)
    return false;
  auto* out = static_cast<char*>(buffer);
  while (size > 0) {
    const ssize_t n = pread(fd_, out, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    out += n;
    offset += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool ZipLayout::Open(const std::string& path, std::string& error) {
  fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd_ < 0 || fstat(fd_, &st) != 0) {
    error = T("Cannot open the archive") + " " + path + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = T("Cannot open the archive") + " " + path + ": " + T("not a regular file");
    return false;
  }
  fileSize_ = st.st_size;
  if (!FindDirectoryEnd(error)) {
    error = T("Not a zip archive, or its central directory is damaged") + ": " + path +
            (error.empty() ? "" : " (" + error + ")");
    return false;
  }
  return true;
}

bool ZipLayout::FindDirectoryEnd(std::string& error) {
  const int64_t tailSize = std::min(fileSize_, kEndSearch);
  std::vector<unsigned char> tail(static_cast<size_t>(tailSize));
  if (!ReadAt(fileSize_ - tailSize, tail.data(), tail.size())) {
    error = std::strerror(errno);
    return false;
  }
  const int64_t tailStart = fileSize_ - tailSize;
  int64_t directoryEnd = -1;  // where the record the offsets are measured against starts
  uint64_t directorySize = 0, directoryOffset = 0;
  // A Zip64 locator, checked as the reader checks it, names the Zip64 end record.
  if (const int64_t at = FindLast(tail, kZip64LocatorSig, 20); at >= 0) {
    const unsigned char* loc = &tail[static_cast<size_t>(at)];
    const uint64_t recordAt = Le64(loc + 8);
    unsigned char rec[56];
    if (Le32(loc + 4) == 0 && Le32(loc + 16) == 1 && recordAt <= static_cast<uint64_t>(fileSize_) &&
        ReadAt(static_cast<int64_t>(recordAt), rec, sizeof rec) &&
        Le32(rec) == kZip64DirectoryEndSig) {
      directoryEnd = static_cast<int64_t>(recordAt);
      directorySize = Le64(rec + 40);
      directoryOffset = Le64(rec + 48);
    }
  }
  if (directoryEnd < 0) {
    const int64_t at = FindLast(tail, kDirectoryEndSig, 22);
    if (at < 0) return false;
    const unsigned char* rec = &tail[static_cast<size_t>(at)];
    directoryEnd = tailStart + at;
    directorySize = Le32(rec + 12);
    directoryOffset = Le32(rec + 16);
  }
  if (directorySize > static_cast<uint64_t>(directoryEnd) ||
      directoryOffset > static_cast<uint64_t>(directoryEnd) - directorySize)
    return false;
  base_ = directoryEnd - static_cast<int64_t>(directoryOffset + directorySize);
  centralStart_ = base_ + static_cast<int64_t>(directoryOffset);
  return true;
}

std::optional<ZipLayout::CentralRecord> ZipLayout::ReadCentralRecord(int64_t directoryPos) const {
  unsigned char h[kCentralHeaderSize];
  if (directoryPos < 0 || directoryPos > fileSize_) return std::nullopt;
  const int64_t at = base_ + directoryPos;
  if (!ReadAt(at, h, sizeof h) || Le32(h) != kCentralHeaderSig) return std::nullopt;
  const uint32_t compressed32 = Le32(h + 20), uncompressed32 = Le32(h + 24);
  const uint16_t nameLength = Le16(h + 28), extraLength = Le16(h + 30);
  uint64_t offset = Le32(h + 42);
  if (offset == kZip64Mark) {
    // The Zip64 field holds, in this order, the values whose 32-bit fields are 0xFFFFFFFF.
    std::vector<unsigned char> extra(extraLength);
    if (!ReadAt(at + kCentralHeaderSize + nameLength, extra.data(), extra.size()))
      return std::nullopt;
    bool found = false;
    for (size_t i = 0; i + 4 <= extra.size() && !found;) {
      const uint16_t id = Le16(&extra[i]), size = Le16(&extra[i + 2]);
      if (i + 4 + size > extra.size()) break;
      if (id == 0x0001) {
        size_t field = i + 4;
        if (uncompressed32 == kZip64Mark) field += 8;
        if (compressed32 == kZip64Mark) field += 8;
        if (field + 8 > i + 4 + size) return std::nullopt;
        offset = Le64(&extra[field]);
        found = true;
      }
      i += 4 + size;
    }
    if (!found) return std::nullopt;
  }
  // The offset is checked before it is added: a Zip64 field may hold up to 2^64 - 1.
  if (offset > static_cast<uint64_t>(fileSize_)) return std::nullopt;
  const int64_t start = base_ + static_cast<int64_t>(offset);
  if (start >= fileSize_) return std::nullopt;
  const bool zip64 =
      compressed32 == kZip64Mark || uncompressed32 == kZip64Mark || Le32(h + 42) == kZip64Mark;
  return CentralRecord{start, zip64};
}

int64_t ZipLayout::EntryLast(int64_t start, const ZipEntryFacts& facts, int64_t limit) const {
  const int64_t fileLast = fileSize_ - 1;
  limit = std::clamp(limit, start + 1, fileSize_);
  unsigned char h[kLocalHeaderSize];
  if (!ReadAt(start, h, sizeof h) || Le32(h) != kLocalHeaderSig) return limit - 1;
  // A size the file cannot hold (a Zip64 field may say anything up to 2^64 - 1) reaches past
  // its end, as a size that overshoots a little does.
  const int64_t compressed = facts.compressedSize < 0 || facts.compressedSize > fileSize_
                                 ? fileSize_
                                 : facts.compressedSize;
  const int64_t dataEnd = start + kLocalHeaderSize + Le16(h + 26) + Le16(h + 28) + compressed;
  int64_t descriptor = 0;
  if (facts.flag & 8) {
    // The descriptor is 12 to 24 bytes: an optional signature, the CRC and both sizes in 4 or 8
    // bytes. The form whose values match the directory's is the one written; a damaged one is
    // given its largest form, up to the next structure.
    unsigned char d[24] = {};
    const int64_t have = std::clamp<int64_t>(fileSize_ - dataEnd, 0, sizeof d);
    ReadAt(dataEnd, d, static_cast<size_t>(have));
    const bool signature = have >= 4 && Le32(d) == kDescriptorSig;
    const unsigned char* p = signature ? d + 4 : d;
    const int64_t lead = signature ? 4 : 0;
    const auto size32 = [](int64_t v) { return static_cast<uint32_t>(v & 0xFFFFFFFF); };
    if (have >= lead + 12 && Le32(p) == facts.crc && Le32(p + 4) == size32(facts.compressedSize) &&
        Le32(p + 8) == size32(facts.uncompressedSize)) {
      descriptor = lead + 12;
    } else if (have >= lead + 20 && Le32(p) == facts.crc &&
               Le64(p + 4) == static_cast<uint64_t>(facts.compressedSize) &&
               Le64(p + 12) == static_cast<uint64_t>(facts.uncompressedSize)) {
      descriptor = lead + 20;
    } else {
      descriptor = limit > dataEnd ? std::min<int64_t>(24, limit - dataEnd) : 24;
    }
  }
  return std::min(dataEnd + descriptor - 1, fileLast);
}

}  // namespace halvoreen
