/*
 * Tests ParseChecksum, which turns one line of text into either a sum (algorithm plus lower-case
 * hex) or an error reason. It accepts "name=hex" with several spellings of the name, lines from
 * the sum tools, and bare hex whose length picks the algorithm. ChecksumText writes a sum as
 * "name=hex", and StoredChecksum reads that form back. The refusal cases also check that
 * StoredChecksum accepts none of the texts the parser rejects.
 */
#include "store/checksum.h"

#include <gtest/gtest.h>

#include <string>

namespace halvoreen {
namespace {

// These hold 32, 40, 64 and 128 hex digits, the lengths by which a bare value picks md5, sha-1,
// sha-256 or sha-512.
const std::string kMd5 = "d41d8cd98f00b204e9800998ecf8427e";
const std::string kSha1 = "da39a3ee5e6b4b0d3255bfef95601890afd80709";
const std::string kSha256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
const std::string kSha512 =
    "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec"
    "2f63b931bd47417a81a538327af927da3e";

// Used to show that upper-case names and digits are accepted while the parsed hex always comes
// back in lower case.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

TEST(Checksum, RecognisesEveryWrittenForm) {
  struct {
    std::string text;
    ChecksumAlgo algo;
    std::string hex;
  } cases[] = {
      {"md5=" + kMd5, ChecksumAlgo::kMd5, kMd5},
      {"sha-1=" + kSha1, ChecksumAlgo::kSha1, kSha1},
      {"sha1=" + kSha1, ChecksumAlgo::kSha1, kSha1},
      {"sha-256=" + kSha256, ChecksumAlgo::kSha256, kSha256},
      {"SHA256=" + Upper(kSha256), ChecksumAlgo::kSha256, kSha256},
      {"sha_512=" + kSha512, ChecksumAlgo::kSha512, kSha512},
      {"  sha-512=" + kSha512 + " \n", ChecksumAlgo::kSha512, kSha512},
      // Lines of the sum tools, text and binary mode, names with blanks.
      {kSha256 + "  ubuntu.iso", ChecksumAlgo::kSha256, kSha256},
      {kSha256 + " *ubuntu.iso\n", ChecksumAlgo::kSha256, kSha256},
      {kMd5 + "  a file with blanks.tar.gz", ChecksumAlgo::kMd5, kMd5},
      {kSha1 + "\tname", ChecksumAlgo::kSha1, kSha1},
      // A bare value by its length.
      {kMd5, ChecksumAlgo::kMd5, kMd5},
      {kSha1, ChecksumAlgo::kSha1, kSha1},
      {Upper(kSha256), ChecksumAlgo::kSha256, kSha256},
      {kSha512, ChecksumAlgo::kSha512, kSha512},
  };
  for (const auto& c : cases) {
    const ChecksumParse p = ParseChecksum(c.text);
    // ASSERT rather than EXPECT, because the lines below dereference p.sum.
    ASSERT_TRUE(p.sum) << c.text << ": " << p.error;
    EXPECT_EQ(p.sum->algo, c.algo) << c.text;
    EXPECT_EQ(p.sum->hex, c.hex) << c.text;
    EXPECT_TRUE(p.error.empty());
    // The stored form reads back as the same sum.
    EXPECT_EQ(StoredChecksum(ChecksumText(*p.sum)), p.sum) << c.text;
  }
  // Whatever form was parsed, the stored text uses the name "sha-256".
  EXPECT_EQ(ChecksumText(*ParseChecksum(kSha256).sum), "sha-256=" + kSha256);
}

// Each text must be refused with a reason containing reasonPart. For example, "sha-256=" followed
// by 40 digits names both the expected count of 64 and the given count of 40. A sum line with "*"
// but no name is refused, and so is text spread over two lines.
TEST(Checksum, RefusesAnythingElseWithItsReason) {
  struct {
    std::string text;
    std::string reasonPart;
  } cases[] = {
      {"", "no checksum"},
      {"   \n", "no checksum"},
      {"sha-384=" + kSha256, "unknown checksum algorithm 'sha-384'"},
      {"crc32=1234abcd", "unknown checksum algorithm 'crc32'"},
      {"=" + kSha256, "unknown checksum algorithm ''"},
      {"sha-256=" + kSha1, "sha-256 checksum has 64 hex digits, not 40"},
      {"md5=" + kSha256, "md5 checksum has 32 hex digits, not 64"},
      {"sha-1=", "sha-1 checksum has 40 hex digits, not 0"},
      {"sha-256=" + kSha256.substr(1) + "g", "not a hex digit: 'g'"},
      {"sha-256=" + kSha256 + " extra", "text after the checksum"},
      {kSha256.substr(0, 63), "63 hex digits names no known algorithm"},
      {kSha256 + "0", "65 hex digits names no known algorithm"},
      {"hello world", "not a checksum"},
      {"0x" + kMd5, "not a checksum"},
      {kSha256 + " *", "names its file"},
      {kSha256 + "\n" + kSha256, "one line"},
  };
  for (const auto& c : cases) {
    const ChecksumParse p = ParseChecksum(c.text);
    EXPECT_FALSE(p.sum) << c.text;
    EXPECT_NE(p.error.find(c.reasonPart), std::string::npos) << c.text << " -> " << p.error;
    // The stored reader must not accept what the parser refuses.
    EXPECT_FALSE(StoredChecksum(c.text)) << c.text;
  }
}

}  // namespace
}  // namespace halvoreen
