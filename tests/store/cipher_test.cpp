#include "store/cipher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace halvoreen {
namespace {

// The range is inclusive, so AllBytes(1, 254) gives 254 bytes. Bytes 0 and 255 are left out
// because the test further down shows they do not always come back unchanged.
std::string AllBytes(int from, int to) {
  std::string s;
  for (int b = from; b <= to; ++b) s.push_back(static_cast<char>(b));
  return s;
}

// Checks that the encoder only writes 0-9 and A-F. An empty string passes.
bool IsUpperHex(const std::string& s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

struct KeyCase {
  const char* name;
  std::string_view key;
};

// Makes gtest print the key's name instead of its bytes.
void PrintTo(const KeyCase& k, std::ostream* os) { *os << k.name; }

class CipherRoundTrip : public ::testing::TestWithParam<KeyCase> {};

TEST_P(CipherRoundTrip, EveryByteFrom1To254SurvivesInOneTextAndSingly) {
  const std::string_view key = GetParam().key;
  const std::string all = AllBytes(1, 254);
  // Many start values, so wrap-around of the running sum is exercised from every offset.
  for (int n = 0; n < 300; ++n) {
    const std::string c = EncipherValue(all, key);
    // Two digits for the start value and two per byte: 2 + 2 * 254 = 510.
    ASSERT_EQ(c.size(), 2 + 2 * all.size());
    ASSERT_TRUE(IsUpperHex(c)) << c;
    ASSERT_EQ(DecipherValue(c, key), all);
  }
  // Single bytes get 20 fresh start values each, so a one-byte text is checked against more than
  // one start value.
  for (int b = 1; b <= 254; ++b) {
    const std::string one(1, static_cast<char>(b));
    for (int n = 0; n < 20; ++n) ASSERT_EQ(DecipherValue(EncipherValue(one, key), key), one) << b;
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, CipherRoundTrip,
                         ::testing::Values(KeyCase{"JobValue", kJobValueKey},
                                           KeyCase{"Link", kLinkKey},
                                           KeyCase{"Default", kDefaultKey}, KeyCase{"Empty", ""},
                                           KeyCase{"OneLetter", "q"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Checks the fixed keys' lengths of 9, 8 and 15 and that they hold letters only.
TEST(Cipher, KeysHaveTheirFixedLengthsOfPlainLetters) {
  struct {
    std::string_view key;
    size_t length;
  } cases[] = {{kJobValueKey, 9}, {kLinkKey, 8}, {kDefaultKey, 15}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.key.size(), c.length) << c.key;
    EXPECT_TRUE(std::all_of(c.key.begin(), c.key.end(), [](char ch) {
      return std::isalpha(static_cast<unsigned char>(ch));
    })) << c.key;
  }
}

// An empty key behaves as kDefaultKey in both directions, so a text enciphered under one deciphers
// under the other.
TEST(Cipher, AnEmptyKeyMeansTheDefaultKey) {
  const std::string c = EncipherValue("http://host/file", "");
  EXPECT_EQ(DecipherValue(c, kDefaultKey), "http://host/file");
  EXPECT_EQ(DecipherValue(EncipherValue("abc", kDefaultKey), ""), "abc");
}

// Bytes 0 and 255 are equal modulo 255, so the previous cipher byte decides which one comes back.
// The 3000 draws make start value FF likely to appear, and the last check fails if it never does.
TEST(Cipher, ByteZeroComesBackAs255AndByte255DependsOnThePreviousCipherByte) {
  bool sawFF = false;
  for (int n = 0; n < 3000; ++n) {
    const std::string c0 = EncipherValue(std::string(1, '\0'), kJobValueKey);
    const std::string d0 = DecipherValue(c0, kJobValueKey);
    ASSERT_EQ(d0.size(), 1u);
    if (c0.substr(0, 2) != "FF") {
      EXPECT_EQ(static_cast<unsigned char>(d0[0]), 255) << c0;
    } else {
      EXPECT_EQ(d0[0], '\0') << c0;  // the running sum wraps to 0 after FF
    }

    const std::string c255 = EncipherValue(std::string(1, '\xff'), kJobValueKey);
    const std::string d255 = DecipherValue(c255, kJobValueKey);
    ASSERT_EQ(d255.size(), 1u);
    if (c255.substr(0, 2) == "FF") {
      sawFF = true;
      EXPECT_EQ(d255[0], '\0') << c255;
    } else {
      EXPECT_EQ(static_cast<unsigned char>(d255[0]), 255) << c255;
    }
  }
  EXPECT_TRUE(sawFF) << "start value FF never drawn in 3000 tries";
}

TEST(Cipher, EmptyTextStaysEmpty) {
  EXPECT_EQ(EncipherValue("", kJobValueKey), "");
  EXPECT_EQ(DecipherValue("", kJobValueKey), "");
  // Text holding only blanks also deciphers to nothing.
  EXPECT_EQ(DecipherValue("   ", kJobValueKey), "");
}

TEST(Cipher, TwoEncipheringsDifferButBothDecipher) {
  const std::string plain = "ftp://user:pw@server/pub/file.iso";
  std::string first = EncipherValue(plain, kJobValueKey);
  std::string second;
  // The start value is drawn at random; a repeat of it is possible, so allow a few draws.
  for (int n = 0; n < 10 && (second.empty() || second == first); ++n)
    second = EncipherValue(plain, kJobValueKey);
  // The texts differ because only the random start value differs; both still decipher to the same
  // plain text.
  EXPECT_NE(first, second);
  EXPECT_EQ(DecipherValue(first, kJobValueKey), plain);
  EXPECT_EQ(DecipherValue(second, kJobValueKey), plain);
}

TEST(Cipher, LowerCaseHexIsAccepted) {
  const std::string plain = "Mixed Case \xc3\xa9 text";
  std::string c = EncipherValue(plain, kJobValueKey);
  // The encoder writes upper-case hex; here the decoder must also accept lower case.
  std::transform(c.begin(), c.end(), c.begin(), [](char ch) { return std::tolower(ch); });
  EXPECT_EQ(DecipherValue(c, kJobValueKey), plain);
}

// Decoding stops at the first pair that is incomplete or not hex and returns the bytes before it.
// Digits 0-1 are the start value and digits 2k..2k+1 are byte k. A bad digit at 8 therefore hits
// byte 4 and gives "Hel", and a blank at 6 hits byte 3 and gives "He".
TEST(Cipher, FaultyCipherTextGivesThePartBeforeTheFault) {
  const std::string c = EncipherValue("Hello", kJobValueKey);  // 12 digits
  ASSERT_EQ(c.size(), 12u);
  struct {
    const char* what;
    std::string text;
    std::string expected;
  } cases[] = {
      {"start value only", c.substr(0, 2), ""},
      {"one digit", c.substr(0, 1), ""},
      {"odd length", c.substr(0, 9), "Hel"},
      {"last pair cut", c.substr(0, 11), "Hell"},
      {"bad start value", "G" + c.substr(1), ""},
      {"bad fourth pair", c.substr(0, 8) + "Z" + c.substr(9), "Hel"},
      {"blank inside", c.substr(0, 6) + " " + c.substr(7), "He"},
      {"trailing garbage", c + "xx", "Hello"},
  };
  for (const auto& k : cases) EXPECT_EQ(DecipherValue(k.text, kJobValueKey), k.expected) << k.what;
}

// Key "ab", start value 0x10, plain "ABC":
//   'A' 0x41: (0x10 + 0x41) mod 255 = 0x51, xor 'a' 0x61 -> 0x30
//   'B' 0x42: (0x30 + 0x42) mod 255 = 0x72, xor 'b' 0x62 -> 0x10
//   'C' 0x43: (0x10 + 0x43) mod 255 = 0x53, xor 'a' 0x61 -> 0x32 (the key starts over)
TEST(Cipher, ShortKeysAreUsedCyclically) {
  EXPECT_EQ(DecipherValue("10301032", "ab"), "ABC");
  // The first two bytes agree because both keys begin with "ab".
  EXPECT_EQ(DecipherValue("10301032", "abc"), "ABA");  // third byte under 'c' instead of 'a'

  std::string c;
  // Redraws until start value 0x10 comes up, at about 1 in 256 per draw. The whole ciphertext must
  // then match the hand-worked one, which shows the encoder uses the same rule.
  for (int n = 0; n < 100000 && c.substr(0, 2) != "10"; ++n) c = EncipherValue("ABC", "ab");
  ASSERT_EQ(c.substr(0, 2), "10");
  EXPECT_EQ(c, "10301032");
}

// With 1000 bytes under a 9-letter key, the key starts over more than a hundred times.
TEST(Cipher, LongTextWithNineLetterKeyWrapsManyTimes) {
  std::string plain;
  for (int i = 0; i < 1000; ++i) plain.push_back(static_cast<char>('a' + i % 26));
  EXPECT_EQ(DecipherValue(EncipherValue(plain, kJobValueKey), kJobValueKey), plain);
  // A different key does not give the text back.
  EXPECT_NE(DecipherValue(EncipherValue(plain, kJobValueKey), kLinkKey), plain);
}

// The scheme parameter lets tests vary its letter case.
std::string MakeLink(std::string_view plain, std::string_view scheme = "qvd://") {
  return std::string(scheme) + EncipherValue(plain, kLinkKey);
}

TEST(CipherLink, RecognisedInAnyCase) {
  EXPECT_TRUE(IsEncipheredLink("qvd://00"));
  EXPECT_TRUE(IsEncipheredLink("QVD://00"));
  EXPECT_TRUE(IsEncipheredLink("Qvd://"));
  EXPECT_FALSE(IsEncipheredLink("qvd:/"));
  EXPECT_FALSE(IsEncipheredLink("http://qvd://"));
  EXPECT_FALSE(IsEncipheredLink(""));
}

TEST(CipherLink, ContentKeepsTheMarkerAddressDropsIt) {
  struct {
    std::string plain;
    std::string content;
    std::string address;
  } cases[] = {
      {"http://host/path/file.zipQuorvand", "http://host/path/file.zipQuorvand",
       "http://host/path/file.zip"},
      {"  ftp://h/f.bin Quorvand  ", "  ftp://h/f.bin Quorvand  ", "ftp://h/f.bin "},
      {" http://h/a.txt ", " http://h/a.txt ", "http://h/a.txt"},
      {"http://h/aquorvand", "http://h/aquorvand", "http://h/aquorvand"},  // marker is case-exact
      {"Quorvand", "Quorvand", ""},
  };
  for (const auto& c : cases) {
    const std::string link = MakeLink(c.plain, "QvD://");
    EXPECT_EQ(ReadLinkContent(link), c.content) << c.plain;
    EXPECT_EQ(ReadLinkAddress(link), c.address) << c.plain;
  }
}

// The limit of 1000 cipher characters leaves 998 digits after the start value, which is 499 bytes,
// so the 600-byte text is cut to its first 499.
TEST(CipherLink, ContentReadsAtMostAThousandCipherCharacters) {
  std::string plain;
  for (int i = 0; i < 600; ++i) plain.push_back(static_cast<char>('0' + i % 10));
  // 1000 characters hold the start value and 499 bytes.
  EXPECT_EQ(ReadLinkContent(MakeLink(plain)), plain.substr(0, 499));
}

TEST(CipherLink, EmptyOrBrokenLinksGiveEmptyContent) {
  // No pairs after the start value, or a start value that is not hex, gives empty text.
  EXPECT_EQ(ReadLinkContent("qvd://"), "");
  EXPECT_EQ(ReadLinkContent("qvd://zz1234"), "");
  EXPECT_EQ(ReadLinkAddress("qvd://"), "");
}

}  // namespace
}  // namespace halvoreen
