#pragma once
// A file's expected checksum: its algorithm and value, how the user may write one (ALGO=HEX, a
// line of a sum tool's output, a bare hex value of a known length) and the form the job record
// keeps ("sha-256=HEX", the value in lower case).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace halvoreen {

class JobRecordView;

enum class ChecksumAlgo { kMd5, kSha1, kSha256, kSha512 };

struct Checksum {
  ChecksumAlgo algo = ChecksumAlgo::kSha256;
  std::string hex;  // lower-case hex digits, two per byte of the digest
  bool operator==(const Checksum&) const = default;
};

// The algorithm's name as written before "=": "md5", "sha-1", "sha-256", "sha-512".
std::string_view ChecksumAlgoName(ChecksumAlgo algo);
// The length of the algorithm's digest in bytes.
size_t ChecksumBytes(ChecksumAlgo algo);
// An algorithm by any of its usual spellings ("sha-256", "SHA256", "sha_256"); nullopt otherwise.
std::optional<ChecksumAlgo> ChecksumAlgoNamed(std::string_view name);

// "sha-256=HEX": the form the record keeps and the one messages show.
std::string ChecksumText(const Checksum& sum);

struct ChecksumParse {
  std::optional<Checksum> sum;
  std::string error;  // why the text is no checksum (untranslated); empty when sum is set
};

// Recognises what a user types or pastes: "ALGO=HEX" (sha-256=, sha256=, sha1=, md5=, ...), a line
// of sha256sum-style output ("HEX  name" or "HEX *name"), or a bare hex value whose length names
// its algorithm (32 md5, 40 sha-1, 64 sha-256, 128 sha-512). Blanks around it are ignored.
ChecksumParse ParseChecksum(std::string_view text);

// The record's value read back; nullopt when absent or damaged (a damaged value checks nothing).
std::optional<Checksum> StoredChecksum(std::string_view value);

// The checksum a job's file must meet: "Checksum" when it holds one, else "ServerChecksum".
std::optional<Checksum> ExpectedChecksum(const JobRecordView& rec);
// An unfinished job whose complete file did not meet its checksum: "Checksum mismatch: expected
// ..., got ..." (translated); nullopt for any other job.
std::optional<std::string> ChecksumMismatchText(const JobRecordView& rec);

}  // namespace halvoreen
