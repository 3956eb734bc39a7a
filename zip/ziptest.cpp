/*
 * Tests a zip archive by listing its central directory through the minizip reader, finding each
 * entry's byte span with ZipLayout, then decompressing the entries one by one in directory order
 * and recording those that fail. ReadDirectory must run first: it fills the Entry list that
 * TestZipArchive walks. Each entry carries the reader position, the directory's facts and its
 * inclusive range in the file. TestZipArchive seeks to each saved position before TestEntry reads
 * it, passing one shared buffer and a progress lambda. A one-time Zip64 probe decides whether
 * entries with Zip64 records are refused before any testing starts.
 */
#include "zip/ziptest.h"

#include <minizip/unzip.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "store/translation.h"
#include "zip/ziplayout.h"

namespace halvoreen {
namespace {

// One 1 MiB buffer is allocated per test and reused for every entry's reads.
constexpr size_t kReadBuffer = 1 << 20;

// position lets the reader return to this entry later; first and last are the inclusive file
// offsets reported as damage.
struct Entry {
  unz64_file_pos position{};
  std::string name;
  ZipEntryFacts facts;
  uint32_t method = 0;
  int64_t first = 0;
  int64_t last = 0;
};

// unique_ptr calls this deleter only for a non-null pointer, so unzClose runs only on archives
// that opened.
struct ArchiveCloser {
  void operator()(void* archive) const { unzClose(archive); }
};
using Archive = std::unique_ptr<void, ArchiveCloser>;

// Some builds of the reader never take sizes and offsets from an entry's Zip64 field (on 64-bit
// systems they compare them against the wrong marker), which makes every entry beyond 4 GiB look
// damaged. A one-entry Zip64 archive shows which kind of build is linked.
bool ProbeZip64() {
  std::string zip;
  auto put = [&zip](uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) zip.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  };
  const uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>("x"), 1));
  // Writes the local or central header of a stored one-byte entry named "a" whose 32-bit sizes are
  // 0xFFFFFFFF and whose Zip64 extra field (id 1, 16 bytes) holds the real sizes 1 and 1. Only a
  // reader that consults that field reports sizes of 1.
  auto fixed = [&](bool central) {
    put(central ? 0x02014b50 : 0x04034b50, 4);
    if (central) put(45, 2);
    put(45, 2), put(0, 2), put(0, 2), put(0, 2), put(0x21, 2), put(crc, 4);
    put(0xFFFFFFFF, 4), put(0xFFFFFFFF, 4), put(1, 2), put(20, 2);
    // Central-only fields: comment length, disk number, internal and external attributes, and
    // local header offset 0.
    if (central) put(0, 2), put(0, 2), put(0, 2), put(0, 4), put(0, 4);
    zip += "a";
    put(0x0001, 2), put(16, 2), put(1, 8), put(1, 8);
  };
  fixed(false);
  zip += "x";
  // The directory's offset and size go into the end-of-central-directory record below, which
  // declares one entry.
  const size_t directory = zip.size();
  fixed(true);
  const size_t directorySize = zip.size() - directory;
  put(0x06054b50, 4), put(0, 2), put(0, 2), put(1, 2), put(1, 2);
  put(directorySize, 4), put(directory, 4), put(0, 2);

  std::string path = std::filesystem::temp_directory_path().string() + "/halvoreen-zip64-XXXXXX";
  // mkstemp rewrites the XXXXXX suffix in place, so path then names the created file.
  const int fd = mkstemp(path.data());
  if (fd < 0) return false;
  const bool written = write(fd, zip.data(), zip.size()) == static_cast<ssize_t>(zip.size());
  close(fd);
  bool resolved = false;
  if (written) {
    Archive archive(unzOpen64(path.c_str()));
    unz_file_info64 info{};
    resolved = archive &&
               unzGetCurrentFileInfo64(archive.get(), &info, nullptr, 0, nullptr, 0, nullptr, 0) ==
                   UNZ_OK &&
               info.compressed_size == 1 && info.uncompressed_size == 1;
  }
  // The probe file is removed whether or not the write or the read succeeded.
  unlink(path.c_str());
  return resolved;
}

std::string DirectoryDamaged(const std::string& path, int entry) {
  return FormatMessage(T("The central directory of %s is damaged at entry %d"), path, entry);
}

// Reads the directory: every entry's facts and its range in the file. False with result.error
// set when a record cannot be read.
bool ReadDirectory(void* archive, const ZipLayout& layout, const std::string& path,
                   std::vector<Entry>& entries, ZipTestResult& result) {
  unz_global_info64 global{};
  if (unzGetGlobalInfo64(archive, &global) != UNZ_OK) {
    result.error = DirectoryDamaged(path, 0);
    return false;
  }
  // An archive with no entries passes with an empty list.
  if (global.number_entry == 0) return true;
  for (int err = unzGoToFirstFile(archive); err != UNZ_END_OF_LIST_OF_FILE;
       err = unzGoToNextFile(archive)) {
    // n is the 0-based index of the entry being read, used in every error message for it.
    const int n = static_cast<int>(entries.size());
    unz_file_info64 info{};
    // Reading at most sizeof name - 1 bytes into a zeroed buffer keeps the name terminated; longer
    // names are cut short.
    char name[1024] = {};
    Entry e;
    if (err != UNZ_OK ||
        unzGetCurrentFileInfo64(archive, &info, name, sizeof name - 1, nullptr, 0, nullptr, 0) !=
            UNZ_OK ||
        unzGetFilePos64(archive, &e.position) != UNZ_OK) {
      result.error = DirectoryDamaged(path, n);
      return false;
    }
    // The layout rereads the raw central record at the reader's directory offset to get the local
    // header start and whether Zip64 fields are used.
    const auto record =
        layout.ReadCentralRecord(static_cast<int64_t>(e.position.pos_in_zip_directory));
    if (!record) {
      result.error = DirectoryDamaged(path, n);
      return false;
    }
    if (record->zip64 && !ZipReaderReadsZip64()) {
      result.error =
          FormatMessage(T("The zip reader cannot test %s: entry %d lies beyond 4 GiB or is that "
                          "large (Zip64), which this build of the reader does not read"),
                        path, n);
      return false;
    }
    e.name = name;
    e.first = record->start;
    e.method = static_cast<uint32_t>(info.compression_method);
    e.facts.flag = static_cast<uint32_t>(info.flag);
    e.facts.crc = static_cast<uint32_t>(info.crc);
    e.facts.compressedSize = static_cast<int64_t>(info.compressed_size);
    e.facts.uncompressedSize = static_cast<int64_t>(info.uncompressed_size);
    entries.push_back(std::move(e));
  }
  // An entry ends at the latest where the next structure in the file begins.
  std::vector<int64_t> starts;
  for (const Entry& e : entries) starts.push_back(e.first);
  starts.push_back(layout.centralStart());
  std::sort(starts.begin(), starts.end());
  for (Entry& e : entries) {
    // upper_bound takes the first start strictly after this entry. With starts {0, 500, 900} and
    // the directory at 900, the entry at 500 gets limit 900. The file size is the limit only when
    // no later start exists.
    const auto next = std::upper_bound(starts.begin(), starts.end(), e.first);
    const int64_t limit = next == starts.end() ? layout.fileSize() : *next;
    e.last = layout.EntryLast(e.first, e.facts, limit);
  }
  return true;
}

enum class Verdict { kIntact, kDamaged, kUntested, kCancelled };

// Decompresses the current entry to its end; the reader checks the CRC-32 when it closes it.
Verdict TestEntry(void* archive, const Entry& e, std::vector<char>& buffer,
                  const std::function<void(int64_t)>& advance, const std::atomic<bool>* cancel) {
  // Bit 0 of the general-purpose flag marks encryption; only stored (0) and deflated (8) data are
  // decompressed.
  const bool enciphered = e.facts.flag & 1;
  if (enciphered || (e.method != 0 && e.method != 8)) return Verdict::kUntested;
  if (unzOpenCurrentFile(archive) != UNZ_OK) return Verdict::kDamaged;
  int64_t total = 0;
  bool readError = false;
  for (;;) {
    // Cancellation is checked before every read, and the open entry is closed so the reader is
    // left consistent.
    if (cancel && cancel->load()) {
      unzCloseCurrentFile(archive);
      return Verdict::kCancelled;
    }
    // A negative count is a read or inflate error, zero is the end of the entry's data.
    const int n = unzReadCurrentFile(archive, buffer.data(), static_cast<unsigned>(buffer.size()));
    if (n < 0) {
      readError = true;
      break;
    }
    if (n == 0) break;
    total += n;
    advance(n);
  }
  const int closed = unzCloseCurrentFile(archive);
  // A stream that ends early is not CRC-checked by the reader: its length tells.
  if (readError || closed != UNZ_OK || total != e.facts.uncompressedSize) return Verdict::kDamaged;
  return Verdict::kIntact;
}

}  // namespace

std::string NoCrcErrorText(const ZipTestResult& result) {
  std::string text = T("No CRC error");
  if (result.untested > 0)
    text += "\n" + FormatMessage(T("%d entries were not tested: they are enciphered, or "
                                   "compressed by a method the zip reader does not know"),
                                 "", result.untested);
  return text;
}

bool ZipReaderReadsZip64() {
  // The static is initialised once, on the first call, so the probe file is written at most once
  // per process.
  static const bool reads = ProbeZip64();
  return reads;
}

ZipTestResult TestZipArchive(const std::string& path, const ZipTestHooks& hooks) {
  ZipTestResult result;
  ZipLayout layout;
  if (!layout.Open(path, result.error)) return result;
  Archive archive(unzOpen64(path.c_str()));
  if (!archive) {
    result.error = T("Not a zip archive, or its central directory is damaged") + ": " + path;
    return result;
  }
  std::vector<Entry> entries;
  if (!ReadDirectory(archive.get(), layout, path, entries, result)) return result;
  result.entries = static_cast<int>(entries.size());

  int64_t totalBytes = 0, doneBytes = 0;
  for (const Entry& e : entries) totalBytes += std::max<int64_t>(e.facts.uncompressedSize, 0);
  int percent = -1;
  // Adds n to the bytes done and reports only changed percentages. With 200 bytes in all and 50
  // done, it reports 25. An archive of empty entries reports 100.
  auto report = [&](int64_t n) {
    doneBytes += n;
    const int now =
        totalBytes > 0
            ? static_cast<int>(std::min<int64_t>(doneBytes, totalBytes) * 100 / totalBytes)
            : 100;
    if (now != percent && hooks.progress) hooks.progress(now);
    percent = now;
  };
  // Reports the starting percentage before any entry is read.
  report(0);
  std::vector<char> buffer(kReadBuffer);
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    // If an entry of 100 bytes fails after 40 were read, the report below adds the missing 60.
    const int64_t before = doneBytes;
    // A failed seek to the saved position counts the entry as damaged.
    Verdict verdict = Verdict::kDamaged;
    if (unzGoToFilePos64(archive.get(), &e.position) == UNZ_OK)
      verdict = TestEntry(archive.get(), e, buffer, report, hooks.cancel);
    if (verdict == Verdict::kCancelled) {
      result.cancelled = true;
      return result;
    }
    // Progress counts each entry once, however much of it could be read.
    report(before + std::max<int64_t>(e.facts.uncompressedSize, 0) - doneBytes);
    if (verdict == Verdict::kUntested) ++result.untested;
    if (verdict != Verdict::kDamaged) continue;
    // The damage record carries the directory index and the inclusive byte range worked out by
    // ReadDirectory.
    ZipDamage damage{static_cast<int>(i), e.name, e.first, e.last};
    result.damaged.push_back(damage);
    if (hooks.damaged) hooks.damaged(damage);
  }
  report(totalBytes - doneBytes);
  return result;
}

}  // namespace halvoreen
