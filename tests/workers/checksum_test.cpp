/*
 * These tests check file and byte hashing, user-written checksums, and checksums read from HTTP
 * digest headers. HashFile reads the file in chunks; between chunks it asks a stop callback and
 * can report progress. ChecksumOfDigestHeader reads one Repr-Digest or Digest value.
 * ServerChecksumOf picks between the two headers, and TakeHeaderLine gathers those headers from a
 * reply's lines.
 */
#include "store/checksum.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/sandbox.h"
#include "workers/curlconnection.h"
#include "workers/digestheader.h"
#include "workers/filehash.h"

namespace halvoreen {
namespace {

// The digests of "abc" from the algorithms' own test vectors.
struct Vector {
  ChecksumAlgo algo;
  std::string hex;
};
const Vector kAbc[] = {
    {ChecksumAlgo::kMd5, "900150983cd24fb0d6963f7d28e17f72"},
    {ChecksumAlgo::kSha1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {ChecksumAlgo::kSha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {ChecksumAlgo::kSha512,
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3fee"
     "bbd454d4423643ce80e2a9ac94fa54ca49f"},
};

// Each algorithm checks four things. HashFile on the file and HashBytes on the same bytes give the
// same hex. A one-byte change gives a different hex of ChecksumBytes * 2 characters. "name=hex",
// as a user writes it, parses to the same hex.
TEST(FileHash, EveryAlgorithmMeetsItsRightValueAndNotAWrongOne) {
  test::Sandbox box;
  const std::string path = box.dir() + "/abc";
  std::ofstream(path) << "abc";
  for (const Vector& v : kAbc) {
    // This stop callback never asks to stop.
    const FileHash hash = HashFile(path, v.algo, [] { return false; });
    ASSERT_EQ(hash.outcome, FileHash::kDone) << ChecksumAlgoName(v.algo);
    EXPECT_EQ(hash.hex, v.hex) << ChecksumAlgoName(v.algo);
    EXPECT_EQ(HashBytes("abc", v.algo), v.hex);
    // One byte else: another value of the same length.
    const std::string other = HashBytes("abd", v.algo);
    EXPECT_NE(other, v.hex);
    EXPECT_EQ(other.size(), ChecksumBytes(v.algo) * 2);
    // The value as a user writes it is the one the file is compared with.
    const ChecksumParse parsed = ParseChecksum(std::string(ChecksumAlgoName(v.algo)) + "=" + v.hex);
    ASSERT_TRUE(parsed.sum);
    EXPECT_EQ(parsed.sum->hex, hash.hex);
  }
}

// The file holds 3 << 20 = 3,145,728 bytes. Progress is reported first at 0 and last at the full
// size, with the total always the file size.
TEST(FileHash, ReportsProgressStopsWhenAskedAndFailsOnAMissingFile) {
  test::Sandbox box;
  const std::string path = box.dir() + "/big";
  // Three reads' worth, so that progress and the stop are looked at between reads.
  std::ofstream(path) << std::string(3 << 20, 'x');
  std::vector<int64_t> seen;
  const FileHash whole = HashFile(
      path, ChecksumAlgo::kSha256, [] { return false; },
      [&](int64_t done, int64_t total) {
        EXPECT_EQ(total, 3 << 20);
        seen.push_back(done);
      });
  ASSERT_EQ(whole.outcome, FileHash::kDone);
  EXPECT_EQ(whole.hex, HashBytes(std::string(3 << 20, 'x'), ChecksumAlgo::kSha256));
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), 0);
  EXPECT_EQ(seen.back(), 3 << 20);

  int reads = 0;
  // The callback returns true on its second call, so hashing stops before the end and yields
  // kStopped with no hex.
  const FileHash stopped = HashFile(path, ChecksumAlgo::kSha256, [&] { return ++reads > 1; });
  EXPECT_EQ(stopped.outcome, FileHash::kStopped);
  EXPECT_TRUE(stopped.hex.empty());

  // A file that does not exist fails, and the error field holds the errno, ENOENT.
  const FileHash missing = HashFile(box.dir() + "/none", ChecksumAlgo::kMd5, [] { return false; });
  EXPECT_EQ(missing.outcome, FileHash::kFailed);
  EXPECT_EQ(missing.error, ENOENT);
}

// sha-256 and sha-512 of "abc" in base64.
const std::string kSha256B64 = "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=";
const std::string kSha512B64 =
    "3a81oZNherrMQXNJriBBMRLm+k6JqX6iCp7u5ktV05ohkpkqJ0/BqDa6PCOj/uu9RU1EI2Q86A4qmslPpUyknw==";
// The hex forms of the same two digests, taken from the vector table.
const std::string kSha256Hex = kAbc[2].hex;
const std::string kSha512Hex = kAbc[3].hex;

// A sha-256 digest is 32 bytes, or 44 base64 characters ending in one "=". A sha-512 digest is 64
// bytes, or 88 characters ending in "==". The substrings cut off that padding. Repr-Digest wants
// the value between colons and accepts only lowercase names, while Digest takes bare base64 with
// names in any case. An md5 value gives no checksum on its own but does not stop sha-512 from
// being picked.
TEST(DigestHeader, TakesTheStrongestKnownDigestOfTheWholeFile) {
  struct {
    std::string value;
    DigestHeader kind;
    std::optional<Checksum> expected;
  } cases[] = {
      {"sha-256=:" + kSha256B64 + ":", DigestHeader::kReprDigest,
       Checksum{ChecksumAlgo::kSha256, kSha256Hex}},
      // Without its padding.
      {"sha-256=:" + kSha256B64.substr(0, 43) + ":", DigestHeader::kReprDigest,
       Checksum{ChecksumAlgo::kSha256, kSha256Hex}},
      {"sha-512=:" + kSha512B64.substr(0, 86) + ":", DigestHeader::kReprDigest,
       Checksum{ChecksumAlgo::kSha512, kSha512Hex}},
      // Several: sha-512 wins whatever the order; unknown ones and parameters are passed over.
      {"sha-256=:" + kSha256B64 + ":, sha-512=:" + kSha512B64 + ":", DigestHeader::kReprDigest,
       Checksum{ChecksumAlgo::kSha512, kSha512Hex}},
      {"sha-512=:" + kSha512B64 + ":,sha-256=:" + kSha256B64 + ":", DigestHeader::kReprDigest,
       Checksum{ChecksumAlgo::kSha512, kSha512Hex}},
      {"unixsum=:AAAA:, sha-256=:" + kSha256B64 + ":;x=1", DigestHeader::kReprDigest,
       Checksum{ChecksumAlgo::kSha256, kSha256Hex}},
      {"md5=:kAFQmDzST7DWlj99KOF/cg==:", DigestHeader::kReprDigest, std::nullopt},
      // The older header: bare base64, any case of the name.
      {"SHA-256=" + kSha256B64, DigestHeader::kDigest, Checksum{ChecksumAlgo::kSha256, kSha256Hex}},
      {"MD5=kAFQmDzST7DWlj99KOF/cg==, sha-512=" + kSha512B64, DigestHeader::kDigest,
       Checksum{ChecksumAlgo::kSha512, kSha512Hex}},
      // Garbage of every kind names nothing (and breaks nothing).
      {"", DigestHeader::kReprDigest, std::nullopt},
      {"sha-256", DigestHeader::kReprDigest, std::nullopt},
      {"sha-256=" + kSha256B64, DigestHeader::kReprDigest, std::nullopt},  // not a byte sequence
      {"sha-256=:" + kSha256B64, DigestHeader::kReprDigest, std::nullopt},
      {"sha-256=::", DigestHeader::kReprDigest, std::nullopt},
      {"sha-256=:", DigestHeader::kReprDigest, std::nullopt},
      {"sha-256=:" + kSha512B64 + ":", DigestHeader::kReprDigest, std::nullopt},  // wrong length
      {"sha-256=:" + kSha256B64.substr(0, 42) + "!:", DigestHeader::kReprDigest, std::nullopt},
      {"sha-256=:" + kSha256B64 + "==:", DigestHeader::kReprDigest, std::nullopt},
      {"sha-256=:A:", DigestHeader::kReprDigest, std::nullopt},
      {",,,=,;:", DigestHeader::kReprDigest, std::nullopt},
      {std::string("sha-256=:\0\xff:", 12), DigestHeader::kReprDigest, std::nullopt},
      {"SHA-256=:" + kSha256B64 + ":", DigestHeader::kDigest, std::nullopt},
  };
  // Each case reports its header value, so a failing case can be told apart.
  for (const auto& c : cases)
    EXPECT_EQ(ChecksumOfDigestHeader(c.value, c.kind), c.expected) << c.value;
}

// Repr-Digest is used whenever it yields a checksum. Digest is used when Repr-Digest is empty or
// unparseable, and with both empty there is no checksum.
TEST(DigestHeader, ReprDigestWinsOverDigest) {
  const std::string repr = "sha-256=:" + kSha256B64 + ":";
  const std::string older = "sha-512=" + kSha512B64;
  EXPECT_EQ(ServerChecksumOf(repr, older)->algo, ChecksumAlgo::kSha256);
  EXPECT_EQ(ServerChecksumOf("", older)->algo, ChecksumAlgo::kSha512);
  EXPECT_EQ(ServerChecksumOf("garbage", older)->algo, ChecksumAlgo::kSha512);
  EXPECT_FALSE(ServerChecksumOf("", ""));
}

// Repr-Digest lines are matched in any case and joined with commas. The Digest value is kept as
// sent. Content-Digest is never taken. A new status line clears the gathered Repr-Digest, so a
// later Content-Digest alone leaves no checksum even though its value is well formed.
TEST(DigestHeader, ARepliesDigestsOfTheWholeFileAreKeptAndContentDigestIsNot) {
  HttpReply reply;
  for (const char* line :
       {"HTTP/1.1 206 Partial Content\r\n", "Content-Digest: sha-256=:AAAA:\r\n",
        "Repr-Digest: sha-512=:x:\r\n", "repr-digest: sha-256=:y:\r\n", "DIGEST: SHA-256=z\r\n"})
    TakeHeaderLine(reply, line);
  EXPECT_EQ(reply.reprDigest, "sha-512=:x:,sha-256=:y:");
  EXPECT_EQ(reply.digest, "SHA-256=z");
  TakeHeaderLine(reply, "HTTP/1.1 200 OK");
  EXPECT_TRUE(reply.reprDigest.empty());
  TakeHeaderLine(reply, "Content-Digest: sha-256=:" + kSha256B64 + ":");
  EXPECT_FALSE(ServerChecksumOf(reply.reprDigest, reply.digest));
}

}  // namespace
}  // namespace halvoreen
